#include "console/text_files/text_file.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keys/keys.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/host_only.h"
#include "tests/support/text_file_test.h"

namespace console {
namespace {

namespace fs = std::filesystem;
using test_support::FakeTerminal;
using test_support::fillerEndingAt;
using test_support::TextFileTest;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// --- Reading lines -----------------------------------------------------------

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::string longLine(300, 'x');

// clang-format off
const LineCase lineCases[] = {
    {"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"CrAlone", "ab\rcd\r", {"ab", "cd"}},
    {"BareLfIsACharacter", "ab\ncd\r\nef", {"ab\ncd", "ef"}},
    {"OnlyOneLfAfterCr", "ab\r\n\ncd", {"ab", "\ncd"}},
    {"CrCrLfIsAnEmptyLine", "ab\r\r\ncd", {"ab", "", "cd"}},
    {"EmptyLines", "\r\n\r\n", {"", ""}},
    {"LastLineWithoutLineEnd", "ab\r\ncd", {"ab", "cd"}},
    {"CrAtTheVeryEnd", "ab\r", {"ab"}},
    {"EmptyFile", "", {}},
    {"CtrlZInTheMiddle", "ab\r\ncd\x1A" "ef\r\ngh\r\n", {"ab", "cd"}},
    {"CtrlZAtLineStart", "ab\r\n\x1A" "cd", {"ab"}},
    {"CtrlZOnly", "\x1A", {}},
    {"LongLineIsCut", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
    {"CtrlZInTheCutRest", longLine + "\x1A" "more\r\n", {std::string(255, 'x')}},
    {"EveryOtherByteUnchanged", std::string("\x00\x01\t\x1B\x7F\x80\x84\x94\x81\x9A\xFF", 11), {std::string("\x00\x01\t\x1B\x7F\x80\x84\x94\x81\x9A\xFF", 11)}},
};
// clang-format on

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReadLineTest : public TextFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, DeliversTheLinesAndThenEmptyTextsAtTheEnd) {
  writeFile("listing", GetParam().bytes);
  ASSERT_EQ(openForReading(*in, path("listing")), 0);
  EXPECT_THAT(readAll(), ElementsAreArray(GetParam().lines));
  for (int again = 0; again < 2; ++again) {
    EXPECT_TRUE(atEnd(*in));
    EXPECT_EQ(readLine(*in, 255), "");
  }
  close(*in);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReadLineTest, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, ReadLineWithoutAtEndSeesTheSameLines) {
  writeFile("listing", "ab\r\ncd");
  ASSERT_EQ(openForReading(*in, path("listing")), 0);
  EXPECT_EQ(readLine(*in, 255), "ab");
  EXPECT_EQ(readLine(*in, 255), "cd");
  EXPECT_EQ(readLine(*in, 255), "");
  EXPECT_TRUE(atEnd(*in));
}

TEST_F(TextFileTest, MaximumLengthCutsAndSkipsTheRest) {
  writeFile("listing", "abcdef\r\ngh\r\n");
  ASSERT_EQ(openForReading(*in, path("listing")), 0);
  EXPECT_THAT(readAll(3), ElementsAreArray({"abc", "gh"}));
}

// The reader takes lines in steps of many bytes: a line end anywhere in a
// step, lines just shorter and longer than one or two steps and than a
// text's capacity, and the last bytes of a file, shorter than a step, all
// come out byte for byte. Each line's bytes differ, so that a byte copied
// from the wrong place shows.
TEST_F(TextFileTest, LinesOfEveryLengthComeBackWhole) {
  std::string bytes;
  std::vector<std::string> lines;
  auto add = [&](size_t length) {
    std::string line;
    for (size_t i = 0; i < length; ++i) line += static_cast<char>('!' + (lines.size() * 7 + i) % 90);
    bytes += line + (lines.size() % 3 == 0 ? "\r" : "\r\n");
    lines.push_back(line.substr(0, 255));
  };
  for (size_t length = 0; length <= 70; ++length) add(length);
  for (size_t length = 220; length <= 300; ++length) add(length);
  for (size_t length = 0; length <= 40; ++length) add(length);  // the file's end among short lines
  writeFile("listing", bytes);
  ASSERT_EQ(openForReading(*in, path("listing")), 0);
  EXPECT_THAT(readAll(), ElementsAreArray(lines));
}

// Lines taken in place while take(line) is true, or to the end.
template <class Take>
void takeLinesWhile(InputTextFile& file, uint8_t maxLength, Take take) {
  LinesInPlace lines = linesInPlace(file, maxLength);
  Text spare;
  LineSpan line;
  while (takeLine(lines, spare, line))
    if (!take(line)) return;
}

// Lines taken in place against readLine and atEnd: the same lines from the
// same bytes, whether the loop runs to the end or stops at a line, after
// which readLine goes on with the next. Lines of every length up to past 64 bytes with
// both line ends, empty lines, carriage returns in pairs, the bare line
// feed that is a character, cut lines, and a file far longer than a block,
// so that the line ends fall on every byte of a 64-byte look and of a block;
// blanks here and there, marked as the field end, whose first in each line
// the loop hands on too.
TEST_F(TextFileTest, LinesReadInALoopAreTheLinesReadOneByOne) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * fileBufferSize; ++i) {
    const int length = (i * 37) % 71 + (i % 97 == 0 ? 250 : 0);
    for (int k = 0; k < length; ++k)
      bytes += i % 13 == 0 && k == 5 ? '\n' : (i * 3 + k) % 41 == 0 ? ' ' : static_cast<char>('a' + (i + k) % 26);
    bytes += i % 5 == 0 ? "\r" : i % 7 == 0 ? "\r\r\n" : "\r\n";
  }
  bytes += "last";
  writeFile("listing", bytes);
  for (const uint8_t maxLength : {uint8_t{255}, uint8_t{20}}) {
    ASSERT_EQ(openForReading(*in, path("listing")), 0);
    const std::vector<std::string> expected = readAll(maxLength);
    ASSERT_GT(expected.size(), 5000u);

    ASSERT_EQ(openForReading(*in, path("listing")), 0);
    markLines(*in, {{}, ' '});
    std::vector<std::string> looped;
    size_t countedWrong = 0;  // lines whose part before the first blank came out wrong
    takeLinesWhile(*in, maxLength, [&](const LineSpan& line) {
      looped.emplace_back(line.view());
      countedWrong += static_cast<size_t>(line.fieldLength) != std::min(line.view().find(' '), line.view().size());
      return true;
    });
    EXPECT_EQ(countedWrong, 0u) << "maxLength " << int{maxLength};
    EXPECT_TRUE(atEnd(*in));
    EXPECT_TRUE(looped == expected) << "maxLength " << int{maxLength};

    // Stopped at every 1000th line, and read on one line at a time.
    ASSERT_EQ(openForReading(*in, path("listing")), 0);
    std::vector<std::string> stopped;
    while (!atEnd(*in)) {
      takeLinesWhile(*in, maxLength, [&](const LineSpan& line) {
        stopped.emplace_back(line.view());
        return stopped.size() % 1000 != 0;
      });
      if (!atEnd(*in)) stopped.emplace_back(readLine(*in, maxLength).view());
    }
    EXPECT_TRUE(stopped == expected) << "maxLength " << int{maxLength};
    close(*in);
  }
}

// Where one buffer's worth ends and the next begins inside a line or its end.
struct BoundaryCase {
  const char* name;
  int crOffset;
  std::string tail;
  std::vector<std::string> tailLines;
};

// clang-format off
const BoundaryCase boundaryCases[] = {
    {"LfInTheNextBlock", fileBufferSize - 1, "\nnext\r\n", {"next"}},
    {"NoLfAfterTheBlock", fileBufferSize - 1, "next", {"next"}},
    {"CtrlZAfterTheLfInTheNextBlock", fileBufferSize - 1, "\n\x1A" "after", {}},
    {"EmptyLineAfterTheBlock", fileBufferSize - 1, "\n\r\nlast", {"", "last"}},
    {"LineAcrossTheBlock", fileBufferSize - 100, "\n" + std::string(200, 'y') + "\r\nz", {std::string(200, 'y'), "z"}},
    {"CutRestAcrossTheBlock", fileBufferSize - 100, "\n" + longLine + "\r\nz", {std::string(255, 'x'), "z"}},
    {"CtrlZAtTheBlockStart", fileBufferSize - 2, "\n\x1A", {}},
};
// clang-format on

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class BlockBoundaryTest : public TextFileTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(BlockBoundaryTest, LinesComeOutAsIfThereWereNoBlocks) {
  std::vector<std::string> lines;
  std::string bytes = fillerEndingAt(GetParam().crOffset, lines) + GetParam().tail;
  lines.insert(lines.end(), GetParam().tailLines.begin(), GetParam().tailLines.end());
  writeFile("listing", bytes);
  ASSERT_EQ(openForReading(*in, path("listing")), 0);
  EXPECT_THAT(readAll(), ElementsAreArray(lines));
}

INSTANTIATE_TEST_SUITE_P(Offsets, BlockBoundaryTest, ::testing::ValuesIn(boundaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Writing -----------------------------------------------------------------

TEST_F(TextFileTest, FormattedWritesReachTheFileAndReadBack) {
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  writeText(*out, "ab", 5);
  writeInteger(*out, -42, 6);
  writeChar(*out, 'x', 3);
  writeLineEnd(*out);
  writeText(*out,
            "Z\x84"
            "hler",
            2);
  writeInteger(*out, 7);
  writeLineEnd(*out);
  writeReal(*out, Extended(2.5), 1, 2);
  close(*out);
  EXPECT_EQ(contents("report"),
            "   ab   -42  x\r\nZ\x84"
            "hler7\r\n2.50");

  ASSERT_EQ(openForReading(*in, path("report")), 0);
  EXPECT_THAT(readAll(), ElementsAreArray({"   ab   -42  x",
                                           "Z\x84"
                                           "hler7",
                                           "2.50"}));
}

TEST_F(TextFileTest, ManyBuffersOfOutputArriveWholeAndInOrder) {
  std::vector<std::string> lines;
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::to_string(i) + std::string(i % 250, 'a' + i % 26);
    writeText(*out, line);
    writeLineEnd(*out);
    lines.push_back(line);
  }
  close(*out);
  ASSERT_EQ(openForReading(*in, path("report")), 0);
  EXPECT_THAT(readAll(), ElementsAreArray(lines));
}

TEST_F(TextFileTest, CreatingEmptiesAnExistingFile) {
  writeFile("report", "old contents\r\n");
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  writeText(*out, "new");
  close(*out);
  EXPECT_EQ(contents("report"), "new");
}

// One writer at a time: a file open for writing is refused to a second
// writer with 5, which empties nothing; once closed, it is written anew.
TEST_F(TextFileTest, CreatingAFileBeingWrittenIsRefused) {
  HOST_ONLY_LOCKS();
  writeFile("report", "old contents\r\n");
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  writeText(*out, "first\r\n");
  flush(*out);
  auto second = std::make_unique<OutputTextFile>();
  EXPECT_EQ(createForWriting(*second, path("report")), 5);
  EXPECT_EQ(second->state, FileState::closed);
  EXPECT_EQ(contents("report"), "first\r\n");
  writeText(*out, "whole");
  close(*out);
  EXPECT_EQ(contents("report"), "first\r\nwhole");
  ASSERT_EQ(createForWriting(*second, path("report")), 0);
  close(*second);
  EXPECT_EQ(contents("report"), "");
}

TEST_F(TextFileTest, OpeningAgainClosesTheFileFirst) {
  ASSERT_EQ(createForWriting(*out, path("first")), 0);
  writeText(*out, "one");
  ASSERT_EQ(createForWriting(*out, path("second")), 0);
  writeText(*out, "two");
  close(*out);
  EXPECT_EQ(contents("first"), "one");
  EXPECT_EQ(contents("second"), "two");
}

// A name is used whole: a shorter one could name, and overwrite, another
// file. One the system cannot take is a path that cannot exist.
TEST_F(TextFileTest, NameIsUsedWhole) {
  const std::string name = path(std::string(100, 'n'));
  const std::string cut = name.substr(0, 79);
  writeFile(fs::path(cut).filename().string(), "kept");
  ASSERT_EQ(createForWriting(*out, name), 0);
  writeText(*out, "new");
  close(*out);
  EXPECT_EQ(contents(fs::path(name).filename().string()), "new");
  EXPECT_EQ(contents(fs::path(cut).filename().string()), "kept");
  ASSERT_EQ(openForReading(*in, name), 0);
  EXPECT_EQ(readLine(*in, 255), "new");
  close(*in);

#ifndef _WIN32
  // 130 typed characters, 260 bytes on disk: more than a file name may hold.
  const std::string tooLong = path(std::string(130, '\x84'));
  EXPECT_EQ(createForWriting(*out, tooLong), 3);
  EXPECT_EQ(openForReading(*in, tooLong), 3);
#else
  // Windows names hold 255 characters whatever the letters, and a path no
  // more than 260: a name that fills the line cannot be created.
  EXPECT_EQ(createForWriting(*out, path(std::string(255, '\x84'))), 3);
#endif
}

// Names are typed in code page 437; the file system holds them in UTF-8.
TEST_F(TextFileTest, TypedGermanLettersNameTheFileAsListed) {
  struct Case {
    std::string typed;  // in the test's directory
    std::string onDisk;
  };
  const std::string base = path("");
  // clang-format off
  const Case cases[] = {
      {"Z\x84" "hler", "Z\xC3\xA4" "hler"},
      {"\x9A" "bersicht.\x94\x81", "\xC3\x9C" "bersicht.\xC3\xB6\xC3\xBC"},
      {"plain.txt", "plain.txt"},
      // Whole, however many bytes the name takes on disk.
      {std::string(100, '\x84'), [&] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "\xC3\xA4";
         return s;
       }()},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDisk);
    ASSERT_EQ(createForWriting(*out, path(c.typed)), 0);
    writeText(*out, "x");
    close(*out);
    EXPECT_EQ(contents(c.onDisk), "x");
    EXPECT_EQ(std::string(out->name), path(c.typed)) << "the name is kept as typed";

    ASSERT_EQ(openForReading(*in, path(c.typed)), 0);
    EXPECT_TRUE(namesSameFile(*in, path(c.typed)));
    EXPECT_EQ(readLine(*in, 255), "x");
    close(*in);
    dir.remove(c.onDisk);
  }
  // A missing file in a directory named with a German letter is not a missing path.
  dir.makeFolder("\xC3\xB6");
  EXPECT_EQ(openForReading(*in, path("\x94/missing")), 2);
}

// --- Standard streams --------------------------------------------------------

TEST_F(TextFileTest, EmptyNameReadsTheConsoleUntilCtrlZ) {
  terminal.type("first\r");
  terminal.type("second");
  terminal.typeKey(keys::ctrlZ);
  ASSERT_EQ(openForReading(*in, ""), 0);
  EXPECT_FALSE(terminal.ctrlZSuspends) << "Ctrl-Z must arrive as a key while the file is open";
  EXPECT_THAT(readAll(), ElementsAreArray({"first", "second"}));
  EXPECT_TRUE(atEnd(*in));
  close(*in);
  EXPECT_TRUE(terminal.ctrlZSuspends);
}

TEST_F(TextFileTest, EmptyNameWritesToTheConsoleAtEveryWrite) {
  ASSERT_EQ(createForWriting(*out, ""), 0);
  writeText(*out, "on the screen");
  EXPECT_THAT(screenText(), HasSubstr("on the screen"));
  close(*out);
}

TEST_F(TextFileTest, TheConsoleNamedAsAFileIsTheConsole) {
  writeFile("tty", "");
  terminal.consoleFile = path("tty");
  ASSERT_EQ(createForWriting(*out, path("tty")), 0);
  writeText(*out, "through the screen");
  EXPECT_THAT(screenText(), HasSubstr("through the screen"));
  close(*out);
  EXPECT_EQ(contents("tty"), "") << "nothing may go around the screen";

  terminal.type("typed\r");
  terminal.typeKey(keys::ctrlZ);
  ASSERT_EQ(openForReading(*in, path("tty")), 0);
  EXPECT_FALSE(terminal.ctrlZSuspends);
  EXPECT_THAT(readAll(), ElementsAreArray({"typed"}));
  close(*in);
  EXPECT_TRUE(terminal.ctrlZSuspends);
}

// --- Failures ----------------------------------------------------------------

struct OpenCase {
  const char* name;
  bool create;
  const char* target;  // in the test's directory, which holds "plain" and "folder/"
  uint16_t error;
};

const OpenCase openCases[] = {
    {"MissingFile", false, "missing", 2},
    {"MissingDirectory", false, "nowhere/missing", 3},
    {"FileAsDirectory", false, "plain/missing", 3},
    {"DirectoryAsInput", false, "folder", 5},
    {"CreateInMissingDirectory", true, "nowhere/report", 3},
    {"CreateUnderAFile", true, "plain/report", 3},
    {"DirectoryAsOutput", true, "folder", 5},
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenFailureTest : public TextFileTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFailureTest, ReturnsTheErrorAndStaysClosed) {
  writeFile("plain", "x");
  dir.makeFolder("folder");
  const OpenCase& c = GetParam();
  if (c.create) {
    EXPECT_EQ(createForWriting(*out, path(c.target)), c.error);
    EXPECT_EQ(out->state, FileState::closed);
  } else {
    EXPECT_EQ(openForReading(*in, path(c.target)), c.error);
    EXPECT_EQ(in->state, FileState::closed);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, OpenFailureTest, ::testing::ValuesIn(openCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each action gets the two files and the test's directory.
struct StopCase {
  const char* name;
  std::function<void(InputTextFile&, OutputTextFile&, const fs::path&)> action;
  int code;
};

const StopCase stopCases[] = {
    {"ReadLineOnAClosedFile", [](auto& in, auto&, auto&) { readLine(in, 255); }, 104},
    {"AtEndOnAClosedFile", [](auto& in, auto&, auto&) { atEnd(in); }, 104},
    {"ReadLineAfterAFailedOpen",
     [](auto& in, auto&, auto& dir) {
       ASSERT_EQ(openForReading(in, (dir / "missing").string()), 2);
       readLine(in, 255);
     },
     104},
    {"AtEndAfterClose",
     [](auto& in, auto&, auto& dir) {
       std::ofstream(dir / "listing") << "line\r\n";
       ASSERT_EQ(openForReading(in, (dir / "listing").string()), 0);
       close(in);
       atEnd(in);
     },
     104},
    {"CloseOfAClosedInput", [](auto& in, auto&, auto&) { close(in); }, 103},
    {"CloseOfAClosedOutput",
     [](auto&, auto& out, auto& dir) {
       ASSERT_EQ(createForWriting(out, (dir / "report").string()), 0);
       close(out);
       close(out);
     },
     103},
    {"WriteAfterAFailedCreate",
     [](auto&, auto& out, auto& dir) {
       ASSERT_EQ(createForWriting(out, (dir / "nowhere" / "report").string()), 3);
       writeText(out, "lost");
     },
     105},
    {"EmptyWriteOnAClosedFile", [](auto&, auto& out, auto&) { writeText(out, ""); }, 105},
    {"LineEndOnAClosedFile", [](auto&, auto& out, auto&) { writeLineEnd(out); }, 105},
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopFailureTest : public TextFileTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopFailureTest, StopsWithTheReportAndTheErrorAsExitCode) {
  const StopCase& c = GetParam();
  EXPECT_EQ(stopCode([&] { c.action(*in, *out, dir.path()); }), c.code);
  char report[32];
  std::snprintf(report, sizeof report, "Runtime error %03d at ", c.code);
  EXPECT_THAT(screenText(), HasSubstr(report));
}

INSTANTIATE_TEST_SUITE_P(Operations, StopFailureTest, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Ways out ------------------------------------------------------------------

// Lines enough to fill the buffer several times over, each with its line end.
std::string manyLines(int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += "line " + std::to_string(i) + std::string(i % 70, '.') + "\r\n";
  return all;
}

TEST_F(TextFileTest, AFullBufferGoesUpToItsLastLineEnd) {
  const std::string lines = manyLines(3000);
  ASSERT_GT(lines.size(), 2u * fileBufferSize);
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  writeText(*out, lines);
  const std::string early = contents("report");
  ASSERT_FALSE(early.empty());
  EXPECT_EQ(early.back(), '\n');
  EXPECT_EQ(lines.compare(0, early.size(), early), 0);
  close(*out);
  EXPECT_EQ(contents("report"), lines);
}

TEST_F(TextFileTest, FlushWritesAllThatIsBuffered) {
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  writeText(*out, "whole\r\nlast");
  flush(*out);
  EXPECT_EQ(contents("report"), "whole\r\nlast");
  writeText(*out, " more");
  close(*out);
  EXPECT_EQ(contents("report"), "whole\r\nlast more");
}

// However the program stops, an open file gets its whole lines and no part
// of the line it was in the middle of.
TEST_F(TextFileTest, EveryWayOutKeepsTheWholeLines) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> stop;
    int code;
  };
  // clang-format off
  const Case cases[] = {
      {"failure report", [](FakeTerminal&) { stopWithError(2); }, 2},
      {"break key at a console write", [](FakeTerminal& t) { t.pressBreakNow(); writeText(consoleSink, "x"); }, 255},
      {"ending signal at a key read", [](FakeTerminal& t) { t.signalEnding(SIGTERM); readKey(); }, 128 + SIGTERM},
      {"normal end with the file open", [](FakeTerminal&) { exitProgram(0); }, 0},
  };
  // clang-format on
  const std::string lines = manyLines(3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    initConsole(t);
    // A file of its own: the one before stays open, and locked, after its stop.
    auto file = std::make_unique<OutputTextFile>();
    ASSERT_EQ(createForWriting(*file, path(c.name)), 0);
    writeText(*file, lines);
    writeText(*file, "cut off");
    EXPECT_EQ(test_support::exitCodeOf([&] { c.stop(t); }), c.code);
    EXPECT_EQ(contents(c.name), lines);
  }
}

// A listing read is where the break key and the ending signals are acted on.
TEST_F(TextFileTest, ListingReadActsOnTheStops) {
  writeFile("listing", "line\r\n");
  for (int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal);
    FakeTerminal t;
    initConsole(t);
    if (signal == 0)
      t.pressBreakNow();
    else
      t.signalEnding(signal);
    ASSERT_EQ(openForReading(*in, path("listing")), 0);
    EXPECT_EQ(stopCode([&] { readLine(*in, 255); }), signal == 0 ? 255 : 128 + signal);
  }
}

// --- Same file ---------------------------------------------------------------

}  // namespace
}  // namespace console
