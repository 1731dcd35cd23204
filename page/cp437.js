// Code page 437, the tools' characters, for the page: their files shown as
// text, and the names they can be given.
const high = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// Bytes as text: ASCII below 128, code page 437 from 128 on.
export function fromCp437(bytes) {
  let text = '';
  for (const b of bytes) text += b < 128 ? String.fromCharCode(b) : high[b - 128];
  return text;
}

// A name the tools can be given: each character that code page 437 lacks,
// or that is no printable character, becomes '_', so the extension stays.
export function safeName(name) {
  return [...name].map((c) => ((c >= ' ' && c <= '~') || high.includes(c) ? c : '_')).join('');
}
