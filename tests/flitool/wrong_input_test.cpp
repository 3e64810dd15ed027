// Wrong input gives one line on stderr and status 1, never a crash, and never leaves a file
// that looks complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>

#include "flc_fixture.h"
#include "fli_check.h"
#include "fli_writer.h"
#include "picture_fixtures.h"
#include "png_fixtures.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line or a run of the tool reads it. The length comes from the string, not from the first
// NUL, which clip.mp4 below relies on.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Lists one level only, by bare name, folders included. A temporary file left beside an output
// shows up here whatever it is called.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives names in no fixed order. Sorted, they can be compared with a list
    // written out in a test, which has to be in byte order too.
    std::sort(names.begin(), names.end());
    return names;
}

// Every file under `dir` with its bytes: what a refusal must leave as it was.
std::map<std::string, std::vector<uint8_t>> snapshot(const std::string& dir) {
    // Folders and pipe.fli get an entry with no bytes: they still count by name, but a pipe that
    // has no writer would block the test if it were opened for reading. Keys are whole paths, so a
    // caller drops an entry with `dir` + "/name".
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        files[e.path().string()] =
            e.is_regular_file() ? read_bytes(e.path()) : std::vector<uint8_t>{};
    return files;
}

// A small sound FLI: one black frame.
std::vector<uint8_t> small_fli() {
    // The ring frame holds no chunk: frame 1 leaves the screen black, so the step back to it
    // changes nothing. Tests compare a file with the bytes of a second call, so the result must be
    // the same each time.
    fli_writer::Animation a;
    a.add_frame().chunk(CHUNK_BLACK);
    a.add_ring();
    return a.bytes();
}

// One run of the tool and what its line must hold. `says` and `way` are looked for separately in
// the same line, so they may overlap, or be equal where one phrase does both jobs, as with "name
// the FLI file first".
struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder
    const char* says;               // part of the one line
    const char* way;                // the part of it that says what to do
};

}  // namespace

// Every refusal flitool makes: one line that names the file where there is one, and says what
// to do.
TEST(WrongInput, OneLineOnStderrAndStatus1) {
    testing_pc::TempDir dir;
    // There must be no slash at the end: a bare "@" then becomes the folder itself, and
    // "@/good.png" a file in it.
    const std::string d = dir.path();
    Rgb red;
    red.fill(0, 0, 320, 200, 255, 0, 0);
    write_rgb_png(d + "/good.png", red);
    // The name ends in .png but the bytes are text, so the refusal has to come from the content.
    write_text(d + "/text.png", "not a picture");
    const std::vector<uint8_t> png = read_bytes(d + "/good.png");
    // The first half still holds the PNG signature and the IHDR chunk, so the file is recognised
    // as a PNG and fails only further in, unlike text.png.
    write_bytes(d + "/cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
    write_bytes(d + "/good.fli", small_fli());
    // An FLI header takes 128 bytes and a frame header 16, so byte 140 lies 12 bytes into the
    // header of frame 1. That is why the convert row for this file looks for "frame 1".
    write_bytes(d + "/cut.fli", fli_writer::cut(small_fli(), 140));
    write_text(d + "/a_file", "x");
    write_text(d + "/notes.FLI", "my notes");
    // Opening a pipe for writing in the ordinary way waits for a reader, and there is none here. A
    // tool that opened it before looking at what it is would hang instead of failing.
    ASSERT_EQ(mkfifo((d + "/pipe.fli").c_str(), 0600), 0);
    std::filesystem::create_directory(d + "/old");
    // A picture of 64000 different colours, against the 256 a palette can hold: red takes the low
    // byte of the pixel's number and green the high byte. Pixel 300 is 256 + 44, so it gets (44,
    // 1, 7).
    std::vector<uint8_t> many(3 * 64000);
    for (size_t p = 0; p < 64000; ++p)
        many[3 * p] = uint8_t(p), many[3 * p + 1] = uint8_t(p >> 8), many[3 * p + 2] = 7;
    write_any_rgb_png(d + "/many.png", many, 320, 200);
    // A screen of no size whose one frame, of no width, reaches down to row 66601.
    write_bytes(d + "/flat.gif",
                gif_by_hand(0, 0, std::vector<uint8_t>(768, 0), {{0, 1066, 0, 65535, {}}}));
    std::vector<uint8_t> bad = png;
    // The signature takes 8 bytes and IHDR 25 (length 4, type 4, data 13, CRC 4), so the next
    // chunk starts at 33 and its type at 37. A chunk's CRC covers its type, so it no longer
    // matches either.
    bad[37] ^= 0x55;  // inside the type of the chunk after IHDR
    write_bytes(d + "/bad.png", bad);
    write_any_rgb_png(d + "/tiny.png", std::vector<uint8_t>(3, 200), 1, 1);
    // Stands for the output of an earlier frames run; the "frames, old frames" row has to be
    // refused because of it. The folder must have been created before this write.
    write_rgb_png(d + "/old/frame_0001.png", red);
    // The space and the apostrophe test the command that info suggests. Inside single quotes a
    // shell needs the apostrophe written as '\'' (close, escaped quote, open again), which is what
    // that row looks for.
    write_rgb_png(d + "/my anim's.png", red);
    // The length is given because the text starts with NULs and would otherwise end up empty. The
    // literal is split because \x takes as many hex digits as follow: joined, the f of "ftyp"
    // would be read as part of the number. 4 + 8 bytes make the 12.
    write_text(d + "/clip.mp4", std::string("\0\0\0\x18"
                                            "ftypisom",
                                            12));
    // This FLC has the size of an FLI screen and a first frame that fills it, so the info and
    // frames rows cannot be refused for an odd size: the kind of file is the reason.
    flc_fixture::File flc;
    flc.width = 320;
    flc.height = 200;
    flc.frames = {{{CHUNK_BRUN, flc_fixture::brun(fli_writer::Bytes(SCREEN_BYTES, 1), 320, 200)}},
                  {}};
    write_bytes(d + "/clip.flc", flc.bytes());
    // A progressive JPEG brings each block in several scans, so a decoder has to keep coefficients
    // for the whole picture until the last one. 60000 x 60000 is 3600 million pixels, which must
    // be refused by size and not by running out of memory.
    write_bytes(d + "/huge.jpg", progressive_jpeg_claiming(60000, 60000));

    // The rows share one folder and run in this order. Each must be refused, so a row for
    // something that works belongs in another test. A file that a row needs has to be made above,
    // before the snapshot.
    const std::vector<Case> cases = {
        {"no command", {}, "no command", "see flitool --help"},
        {"unknown command", {"play", "x.fli"}, "unknown command", "see flitool --help"},
        {"make without frames",
         {"make", "@/out.fli"},
         "at least one picture",
         "see flitool make --help"},
        {"make without anything", {"make"}, "output file", "see flitool make --help"},
        {"make, missing frame",
         {"make", "@/out.fli", "@/good.png", "@/none.png"},
         "none.png",
         "check the name"},
        {"make, a folder as frame",
         {"make", "@/out.fli", "@"},
         "is a folder, not a picture; name the pictures in it",
         "name the pictures in it"},
        {"make, not a picture",
         {"make", "@/out.fli", "@/text.png"},
         "PNG, JPEG or GIF",
         "save it as PNG first"},
        {"make, an FLI as picture",
         {"make", "@/out.fli", "@/good.fli"},
         "flitool convert",
         "use flitool convert"},
        {"make, cut PNG", {"make", "@/out.fli", "@/cut.png"}, "cut.png", "save it again"},
        {"make, a progressive JPEG too large to decode",
         {"make", "@/out.fli", "@/huge.jpg"},
         "progressive JPEG picture of 60000x60000",
         "save it as a baseline JPEG or a PNG"},
        {"make, output name forgotten",
         {"make", "@/good.png", "@/cut.png"},
         "name the FLI file first",
         "name the FLI file first"},
        {"make, the output among the inputs",
         {"make", "@/good.fli", "@/good.png", "@/good.fli"},
         "one of the inputs",
         "name a new output file"},
        {"make, output not .fli",
         {"make", "@/x.png", "@/good.png"},
         "does not end in .fli",
         "add --force"},
        {"make, output not an FLI",
         {"make", "@/notes.FLI", "@/good.png"},
         "not an FLI file",
         "choose another name"},
        {"make, forced over an input",
         {"make", "--force", "@/good.png", "@/good.png"},
         "one of the inputs",
         "name a new output file"},
        {"make, bad fps",
         {"make", "@/out.fli", "--fps", "0", "@/good.png"},
         "--fps",
         "wants a number"},
        {"make, bad speed",
         {"make", "@/out.fli", "--speed", "-1", "@/good.png"},
         "--speed",
         "wants a whole number"},
        {"make, speed missing",
         {"make", "@/out.fli", "@/good.png", "--speed"},
         "--speed",
         "see flitool make --help"},
        {"make, unknown option",
         {"make", "@/out.fli", "--fast", "@/good.png"},
         "--fast",
         "see flitool make --help"},
        {"make, folder missing",
         {"make", "@/no/out.fli", "@/good.png"},
         "out.fli",
         "check that the folder exists"},
        {"make, folder as output",
         {"make", "@", "@/good.png"},
         "is a folder; name the FLI file",
         "name the FLI file"},
        {"make, pipe as output",
         {"make", "@/pipe.fli", "@/good.png"},
         "not a regular file",
         "name a new file"},
        {"convert, missing", {"convert", "@/none.flc", "@/out.fli"}, "none.flc", "check the name"},
        {"convert, missing, to standard output",
         {"convert", "@/none.flc", "-"},
         "No such file or directory",
         "check the name"},
        {"convert, not FLC",
         {"convert", "@/good.png", "@/out.fli"},
         "not an FLC or FLI",
         "flitool make OUT.fli"},
        {"convert, cut",
         {"convert", "@/cut.fli", "@/out.fli"},
         "frame 1",
         "make it again from its pictures"},
        {"convert, over itself",
         {"convert", "@/good.fli", "@/good.fli"},
         "one of the inputs",
         "name a new output file"},
        {"convert, output not .fli",
         {"convert", "@/good.fli", "@/a_file"},
         "end in .fli",
         "add --force"},
        {"convert, output not an FLI",
         {"convert", "@/good.fli", "@/notes.FLI"},
         "not an FLI",
         "choose another name"},
        {"convert, one file",
         {"convert", "@/good.fli"},
         "a file and an output file",
         "see flitool convert --help"},
        {"info, missing", {"info", "@/none.fli"}, "none.fli", "check the name"},
        {"info, not FLI", {"info", "@/good.png"}, "not an FLI file", "flitool make OUT.fli"},
        {"info, two files",
         {"info", "@/good.fli", "@/good.fli"},
         "one file",
         "see flitool info --help"},
        {"info, refused",
         {"info", "@/cut.fli"},
         "File too short",
         "keeps the frames it holds whole"},
        {"frames, missing",
         {"frames", "@/none.fli", "@/out"},
         "No such file or directory",
         "check the name"},
        {"frames, not FLI",
         {"frames", "@/good.png", "@/out"},
         "Not correct type of file: it is a picture",
         "make an FLI file of pictures with flitool make OUT.fli"},
        {"frames, standard input",
         {"frames", "-", "@/out"},
         "not standard input",
         "give the file's name (flitool info - reads standard input)"},
        {"frames, FLC",
         {"frames", "@/clip.flc", "@/out"},
         "an FLC file, which karvelo does not play",
         "make an FLI file of it with flitool convert"},
        {"info, FLC",
         {"info", "@/clip.flc"},
         "an FLC file, which karvelo does not play",
         "make an FLI file of it with flitool convert"},
        {"info, a name the shell splits",
         {"info", "@/my anim's.png"},
         "flitool make OUT.fli '",
         "/my anim'\\''s.png'"},
        {"make, a video",
         {"make", "@/out.fli", "@/clip.mp4"},
         "PNG, JPEG or GIF",
         "export its frames as PNG pictures with the program that made it, then give them to "
         "flitool make"},
        {"frames, cut",
         {"frames", "@/cut.fli", "@/out"},
         "File too short",
         "keeps the frames it holds whole"},
        {"frames, folder is a file",
         {"frames", "@/good.fli", "@/a_file"},
         "a_file",
         "name a folder"},
        {"frames, no folder",
         {"frames", "@/good.fli"},
         "a file and a folder",
         "see flitool frames --help"},
        {"frames, old frames",
         {"frames", "@/good.fli", "@/old"},
         "--force",
         "name an empty folder"},
        {"make, too few colours",
         {"make", "@/out.fli", "--colors", "1", "@/good.png"},
         "--colors",
         "from 2 to 256"},
        {"make, unknown dither",
         {"make", "@/out.fli", "--dither=dots", "@/good.png"},
         "--dither",
         "none, floyd-steinberg or ordered"},
        {"make, unknown filter",
         {"make", "@/out.fli", "--filter", "box", "@/good.png"},
         "--filter",
         "area, cubic or nearest"},
        {"make, unknown colour",
         {"make", "@/out.fli", "--background", "teal", "@/good.png"},
         "--background",
         "#rrggbb"},
        {"make, palette missing",
         {"make", "@/out.fli", "--palette", "@/none.png", "@/good.png"},
         "none.png",
         "check the name"},
        {"make, palette of too many colours",
         {"make", "@/out.fli", "--palette", "@/many.png", "@/good.png"},
         "more than 256 colours",
         "--colors N"},
        {"make, colours and palette",
         {"make", "@/out.fli", "--colors", "8", "--palette", "@/good.png", "@/good.png"},
         "cannot both be given",
         "choose one"},
        {"make, GIF screen of no size",
         {"make", "@/out.fli", "@/flat.gif"},
         "a GIF screen of 0x66601 pixels",
         "save it again from the program that made it"},
        {"make, damaged PNG",
         {"make", "@/out.fli", "@/bad.png"},
         "damaged PNG file",
         "save it again"},
        {"info, tiny PNG",
         {"info", "@/tiny.png"},
         "a PNG picture, not an FLI file",
         "flitool make OUT.fli"},
        {"make, speed and fps",
         {"make", "@/out.fli", "--speed", "3", "--fps", "4", "@/good.png"},
         "cannot both be given",
         "give one of them"},
        {"make, bad delay",
         {"make", "@/out.fli", "--delay", "x", "@/good.png"},
         "--delay",
         "wants the milliseconds"},
        {"make, bad clock",
         {"make", "@/out.fli", "--clock", "fast", "@/good.png"},
         "--clock",
         "wants karvelo"},
        {"make, bad sort",
         {"make", "@/out.fli", "--sort", "up", "@/good.png"},
         "--sort",
         "wants numbers"},
        {"make, standard input twice",
         {"make", "@/out.fli", "-", "-"},
         "more than once",
         "name the others as files"},
        {"thumbnail, missing",
         {"thumbnail", "@/none.fli", "@/t.png", "64"},
         "none.fli",
         "check the name"},
        {"thumbnail, missing, as info says it",
         {"thumbnail", "@/none.fli", "@/t.png", "64"},
         "No such file or directory",
         "check the name"},
        {"thumbnail, a picture",
         {"thumbnail", "@/good.png", "@/t.png", "64"},
         "it is a picture",
         "make an FLI file of pictures with flitool make OUT.fli"},
        {"thumbnail, not FLI",
         {"thumbnail", "@/text.png", "@/t.png", "64"},
         "text.png",
         "thumbnails are made of FLI and FLC files"},
        {"thumbnail, standard input",
         {"thumbnail", "-", "@/t.png", "64"},
         "not standard input",
         "give the file's name (flitool info - reads standard input)"},
        {"thumbnail, cut",
         {"thumbnail", "@/cut.fli", "@/t.png", "64"},
         "cut.fli",
         "keeps the frames it holds whole"},
        {"thumbnail, bad size",
         {"thumbnail", "@/good.fli", "@/t.png", "0"},
         "SIZE",
         "see flitool thumbnail --help"},
        {"thumbnail, a folder",
         {"thumbnail", "@/old", "@/t.png", "64"},
         "is a directory",
         "name an FLI or FLC file"},
        {"thumbnail, no file", {"thumbnail"}, "takes a file", "see flitool thumbnail --help"},
        {"thumbnail, over its file",
         {"thumbnail", "@/good.fli", "@/good.fli", "64"},
         "the thumbnail is made of",
         "name a new output file"},
        {"thumbnail, over a file not a PNG",
         {"thumbnail", "@/good.fli", "@/a_file", "64"},
         "not a PNG file",
         "name a new output file"},
        {"demo, no file", {"demo"}, "one output file", "see flitool demo --help"},
        {"demo, folder missing",
         {"demo", "@/no/demo.fli"},
         "demo.fli",
         "check that the folder exists"},
    };
    // Taken once, after the last fixture is written. A row that changes the folder therefore fails
    // itself and the rows after it; look at the first failure.
    const auto before = snapshot(d);
    for (const Case& c : cases) {
        // All rows run inside one test, so this name is what tells in a failure message which row
        // it was.
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // Works on a copy, as the rows are const. Only an "@" at the start is replaced: with the
        // folder /tmp/t, "@/out.fli" becomes /tmp/t/out.fli, while "--fps" stays as it is.
        for (std::string& a : args)
            if (a[0] == '@') a = d + a.substr(1);
        const ToolRun run = run_flitool(args);
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> lines = run.err_lines();
        // ASSERT, since lines[0] is read below and would not exist if stderr were empty. A failure
        // here ends the whole test, so the later rows do not run.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix.
        EXPECT_EQ(lines[0].rfind("flitool: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.way), std::string::npos) << lines[0];
        // A refusal about files names the one it is about, once.
        bool files = false, named = false;
        for (const std::string& a : args)
            if (a.rfind(d, 0) == 0 || a == "-") {  // a file, or standard input or output
                files = true;
                // Catches a message that was given the name twice on its way out, as in "x.fli:
                // x.fli: No such file or directory".
                EXPECT_EQ(lines[0].find(a + ": " + a + ":"), std::string::npos) << lines[0];
                // Standard input is looked for as "- (standard", because a bare "-" would also be
                // found in any option or hyphenated word. One named argument is enough: a row with
                // three files has to name only the one at fault.
                named = named || lines[0].find(a == "-" ? "- (standard" : a) != std::string::npos;
            }
        // A wrong option is named in place of a file, as in "flitool: --fps", and a wrong count of
        // arguments points to the help. Such lines pass without a file name.
        const bool about_the_command_line = lines[0].rfind("flitool: --", 0) == 0 ||
                                            lines[0].find("(see flitool") != std::string::npos;
        EXPECT_TRUE(named || !files || about_the_command_line) << lines[0];
        // Nothing new, changed or removed, not even a temporary file; a refused frames run
        // may have made its folder.
        auto after = snapshot(d);
        // Drops only the folder's own entry, and does nothing if there is none. A file written
        // into it, such as out/frame_0001.png, has its own key and still makes the comparison
        // fail. The folder itself stays on disk for the rows that follow.
        after.erase(d + "/out");
        EXPECT_TRUE(after == before);
    }
}

TEST(WrongInput, AFailedMakeLeavesTheOldFileAsItWas) {
    testing_pc::TempDir dir;
    const std::string out = dir.path() + "/anim.fli";
    write_bytes(out, small_fli());
    write_text(dir.path() + "/bad.png", "bad");
    // The output already exists and is an FLI, so neither its name nor its content is a reason to
    // refuse. The run gets as far as the picture, which is the point where an output opened too
    // early would already be emptied.
    EXPECT_EQ(run_flitool({"make", out, dir.path() + "/bad.png"}).status, 1);
    EXPECT_EQ(read_bytes(out), small_fli());
    // Also shows that no temporary file stayed beside the output.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"anim.fli", "bad.png"}));
}

TEST(WrongInput, HelpForTheToolAndEachCommand) {
    // The short form -h is tried with frames only; the other rows use --help.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"make", "--help"},
                                               {"info", "--help"},
                                               {"convert", "--help"},
                                               {"frames", "-h"},
                                               {"demo", "--help"}}) {
        const ToolRun run = run_flitool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Help that was asked for is a result, so it goes to standard output with status 0 and
        // leaves stderr empty. The refusals above are the reverse.
        EXPECT_EQ(run.out.rfind("usage: flitool", 0), 0u) << run.out;
    }
}

// The help says what the program takes, in the man page's words.
TEST(WrongInput, TheHelpNamesWhatTheCommandsTake) {
    // Each pair runs the tool anew, so a command may appear twice. The "\n" inside
    // "without\n--ring" pins where the help text breaks its line: wrapping that paragraph anew
    // fails this test even if the words stay.
    for (const auto& [command, says] : std::vector<std::pair<std::string, std::string>>{
             {"info", "usage: flitool info [--frames] FILE\n"},
             {"frames", "usage: flitool frames [--ring] [--force] FILE DIR\n"},
             {"frames", "without\n--ring, flitool make"},
             {"make", "--quiet, -q"},
             {"convert", "--quiet (-q)"}}) {
        const ToolRun run = run_flitool({command, "--help"});
        EXPECT_NE(run.out.find(says), std::string::npos) << command << ": " << says;
    }
}

// Standard output that cannot be written is a failure of every command that writes to it,
// told as one line.
TEST(WrongInput, AStandardOutputThatCannotBeWrittenIsStatus1) {
    // On Linux /dev/full can be opened for writing, but each write to it fails with ENOSPC. That
    // gives the "No space left on device" expected below. Systems without the device skip the
    // test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    testing_pc::TempDir dir;
    write_bytes(dir.path() + "/good.fli", small_fli());
    // Both text and binary output are covered. A short text such as the version can sit in a
    // stream's buffer until it is flushed, so the error may appear only then, after the printing
    // itself seemed to work.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"},
             {"--version"},
             {"make", "--help"},
             {"info", dir.path() + "/good.fli"},
             {"convert", dir.path() + "/good.fli", "-"},
             {"thumbnail", dir.path() + "/good.fli", "-", "64"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = run_flitool_with_output(args, "/dev/full");
        EXPECT_EQ(run.status, 1);
        // Compares the whole list, so a second line or another wording fails, as when both the
        // write and the closing flush are reported.
        EXPECT_EQ(run.err_lines(),
                  (std::vector<std::string>{
                      "flitool: standard output: cannot write it: No space left on device"}));
    }
}

TEST(WrongInput, MakeWritesThroughASymbolicLinkAndKeepsPermissions) {
    testing_pc::TempDir dir;
    const std::string real = dir.path() + "/real.fli";
    const std::string link = dir.path() + "/link.fli";
    write_bytes(real, small_fli());
    // With the common umask of 022 a newly created file gets 0644, so 0640 shows whether the mode
    // was carried over. chmod is not subject to the umask, so the mode is exact.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, link);
    Rgb red;
    red.fill(0, 0, 320, 200, 255, 0, 0);
    write_rgb_png(dir.path() + "/red.png", red);
    ASSERT_EQ(run_flitool({"make", link, dir.path() + "/red.png"}).status, 0);
    // is_symlink looks at the link itself. Renaming a finished file onto the link's name would put
    // a regular file in its place and leave real.fli with its old bytes; this check and the next
    // tell the two apart.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(read_bytes(real), small_fli());
    struct stat s;
    ASSERT_EQ(stat(real.c_str(), &s), 0);
    // The mask removes the file type bits that st_mode also holds and leaves the nine permission
    // bits.
    EXPECT_EQ(s.st_mode & 0777, 0640u);
}
