// Code page 437, the tools' characters, for the page: their files shown as
// text, and the names they can be given.
const high = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

const codes = new Uint16Array(256);
for (let b = 0; b < 256; b += 1) codes[b] = b < 128 ? b : high.charCodeAt(b - 128);

// Bytes as text: ASCII below 128, code page 437 from 128 on. In pieces, as
// a report may hold megabytes.
export function fromCp437(bytes) {
  const piece = 8192;
  const units = new Uint16Array(piece);
  const parts = [];
  for (let start = 0; start < bytes.length; start += piece) {
    const end = Math.min(bytes.length, start + piece);
    for (let i = start; i < end; i += 1) units[i - start] = codes[bytes[i]];
    parts.push(String.fromCharCode.apply(null, end - start === piece ? units : units.subarray(0, end - start)));
  }
  return parts.join('');
}

// A text file's bytes as pieces of its text, each of count lines (with
// their line ends as '\n'), for a page that shows megabytes a piece at a time.
export function textPieces(bytes, count) {
  const lines = fromCp437(bytes).replace(/\r\n/g, '\n').split('\n');
  const pieces = [];
  for (let start = 0; start < lines.length; start += count) {
    const end = Math.min(lines.length, start + count);
    pieces.push(lines.slice(start, end).join('\n') + (end < lines.length ? '\n' : ''));
  }
  return pieces;
}

// A name the tools can be given: each character that code page 437 lacks,
// or that is no printable character, becomes '_', so the extension stays.
export function safeName(name) {
  return [...name].map((c) => ((c >= ' ' && c <= '~') || high.includes(c) ? c : '_')).join('');
}
