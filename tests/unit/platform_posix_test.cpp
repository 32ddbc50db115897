/*
 * Checks the file, folder, process, terminal and shared library functions against the real POSIX
 * system. The file tests share a fixture that lays out a new folder with regular files, folders,
 * links, a dangling link and a FIFO for each test, and takes it away afterwards. Much of what they
 * pin down is which calls follow a link and which report the link itself, and how a file's id
 * shows that a name now means another file. Error texts are compared too, so their form of
 * operation, path and reason is part of the contract.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/dir.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
#include "platform/library.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

// A folder holding one of each kind of entry, removed afterwards.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("brontavel-platform-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same name must go first: making a link or a FIFO fails when the name
        // is taken.
        fs::remove_all(root);
        fs::create_directories(root / "sub" / "inner");
        put("a.txt", "hello");
        put("run.sh", "#!/bin/sh\n");
        // A file made through a stream has no execute bit, so run.sh gets it here.
        fs::permissions(root / "run.sh", fs::perms(0755));
        // A relative link target is resolved from the folder holding the link, so sub means
        // root/sub whatever the working folder is.
        fs::create_directory_symlink("sub", root / "to-sub");
        fs::create_symlink("a.txt", root / "to-file");
        fs::create_symlink("nowhere", root / "broken");
        // A fatal failure in SetUp keeps the test body from running, so no test meets a folder
        // without its pipe.
        ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    }
    // remove_all deletes links without following them, so what they point at outside the folder
    // stays.
    void TearDown() override { fs::remove_all(root); }

    std::string path(const std::string& name) const { return (root / name).string(); }
    // The stream is a temporary, closed at the end of the statement, so the content is on file
    // before the next line reads it.
    void put(const std::string& name, const std::string& content) const { std::ofstream(root / name) << content; }

    fs::path root;
};

}  // namespace

TEST_F(Folder, ListDirGivesEachEntryItsOwnKindAndNeverFollowsLinks) {
    auto listed = listDir(root.string());
    ASSERT_TRUE(listed) << listed.error().text;
    std::vector<std::pair<std::string, FileKind>> got;
    for (const auto& e : *listed) got.emplace_back(e.name, e.kind);
    // A folder is listed in no fixed order, so the result is sorted before it is compared with the
    // sorted list below.
    std::sort(got.begin(), got.end());
    std::vector<std::pair<std::string, FileKind>> want = {
        {"a.txt", FileKind::regular},  {"broken", FileKind::symlink}, {"pipe", FileKind::other},
        {"run.sh", FileKind::regular}, {"sub", FileKind::directory},  {"to-file", FileKind::symlink},
        {"to-sub", FileKind::symlink},
    };
    EXPECT_EQ(got, want);

    auto missing = listDir(path("gone"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "open " + path("gone") + ": no such file or directory");
}

// Each name is asked for twice, through links and as it stands. A name that isn't there is a kind,
// not an error: broken is missing when followed but a symlink in itself, and gone is missing both
// ways.
TEST_F(Folder, StatusFollowsLinksAndLinkStatusDoesNot) {
    struct Case {
        const char* name;
        FileKind followed, itself;
    } cases[] = {
        {"a.txt", FileKind::regular, FileKind::regular},   {"sub", FileKind::directory, FileKind::directory},
        {"to-file", FileKind::regular, FileKind::symlink}, {"to-sub", FileKind::directory, FileKind::symlink},
        {"broken", FileKind::missing, FileKind::symlink},  {"pipe", FileKind::other, FileKind::other},
        {"gone", FileKind::missing, FileKind::missing},
    };
    for (const auto& c : cases) {
        auto followed = fileStatus(path(c.name));
        auto itself = linkStatus(path(c.name));
        ASSERT_TRUE(followed && itself) << c.name;
        EXPECT_EQ(followed->kind, c.followed) << c.name;
        EXPECT_EQ(itself->kind, c.itself) << c.name;
    }
    auto text = linkStatus(path("a.txt"));
    EXPECT_EQ(text->size, 5);
    EXPECT_FALSE(text->executable);
    EXPECT_TRUE(linkStatus(path("run.sh"))->executable);
    auto written = fs::last_write_time(root / "a.txt");
    // The times must be equal to the last digit, so the status may not round to whole seconds.
    EXPECT_EQ(text->modified, fs::file_time_type::clock::to_sys(written));
    // The id stands for the file, not its name: to-file followed has the id of a.txt, while the
    // link itself has its own.
    EXPECT_EQ(fileStatus(path("to-file"))->id, text->id);
    EXPECT_NE(linkStatus(path("to-file"))->id, text->id);

    // A path that goes through a regular file is an error here, unlike a plain missing name.
    auto below = linkStatus(path("a.txt/x"));
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().text, "lstat " + path("a.txt/x") + ": not a directory");
}

TEST_F(Folder, FolderReaderOpensTheListedFileAndRefusesALink) {
    auto listed = linkStatus(path("a.txt"));
    auto reader = FolderReader::open(root.string());
    ASSERT_TRUE(reader) << reader.error().text;
    auto file = reader->openFile("a.txt");
    ASSERT_TRUE(file) << file.error().text;
    // The same id from the listing and from the open file is how a caller can tell that nothing
    // was swapped in between.
    EXPECT_EQ(file->status()->id, listed->id);
    // The buffer is larger than the file, so the first read gives the 5 bytes there are and the
    // next gives 0 for the end.
    std::string buffer(16, '\0');
    EXPECT_EQ(file->read(buffer), 5u);
    EXPECT_EQ(buffer.substr(0, 5), "hello");
    EXPECT_EQ(file->read(buffer), 0u);

    // This is the system's text for ELOOP, which open gives when told not to follow a link at the
    // end of the path.
    auto link = reader->openFile("to-file");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().text, "open " + path("to-file") + ": too many levels of symbolic links");

    // Opening a FIFO must not wait for a writer.
    auto pipe = reader->openFile("pipe");
    ASSERT_TRUE(pipe) << pipe.error().text;
    // The open succeeds, so it is the kind that tells a caller this is no regular file.
    EXPECT_EQ(pipe->status()->kind, FileKind::other);
}

// A link met on the way ends the walk and is the answer itself: to-sub/inner/deep.txt is a symlink
// although the file can be reached through it. A regular file on the way makes the rest missing,
// without an error.
TEST_F(Folder, BelowTheRootNoLinkOnTheWayIsFollowed) {
    put("sub/inner/deep.txt", "deep");
    struct Case {
        const char* rel;
        FileKind kind;
    } cases[] = {
        // In sorted order, as packing asks, so held folders are reused, left and reopened.
        {"a.txt/deep.txt", FileKind::missing},
        {"broken/deep.txt", FileKind::symlink},
        {"pipe", FileKind::other},
        {"sub/", FileKind::directory},  // git's name for a nested repository
        {"sub/gone/deep.txt", FileKind::missing},
        {"sub/inner", FileKind::directory},
        {"sub/inner/deep.txt", FileKind::regular},
        {"to-file", FileKind::symlink},
        {"to-sub/inner/deep.txt", FileKind::symlink},
    };
    auto reader = FolderReader::open(root.string());
    ASSERT_TRUE(reader) << reader.error().text;
    for (const auto& c : cases) {
        // One reader takes all the rows, so what it holds from one path must not change the answer
        // for the next.
        auto st = reader->status(c.rel);
        ASSERT_TRUE(st) << c.rel << ": " << st.error().text;
        EXPECT_EQ(st->kind, c.kind) << c.rel;
        // A fresh reader, holding nothing yet, finds the same.
        EXPECT_EQ(FolderReader::open(root.string())->status(c.rel)->kind, c.kind) << c.rel;
    }
    EXPECT_EQ(reader->status("sub/inner/deep.txt")->size, 4);

    auto deep = reader->openFile("sub/inner/deep.txt");
    ASSERT_TRUE(deep) << deep.error().text;
    EXPECT_EQ(deep->path(), path("sub/inner/deep.txt"));
    EXPECT_EQ(deep->status()->id, linkStatus(path("sub/inner/deep.txt"))->id);
    // Where status answers symlink, opening fails.
    auto through = reader->openFile("to-sub/inner/deep.txt");
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().text, "open " + path("to-sub/inner/deep.txt") + ": too many levels of symbolic links");
    // The reader reports a path through a regular file as not there, where linkStatus on such a
    // path says not a directory.
    auto cut = reader->openFile("a.txt/deep.txt");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text, "open " + path("a.txt/deep.txt") + ": no such file or directory");

    // The root itself may be a link: the user chose it.
    auto viaRoot = FolderReader::open(path("to-sub"));
    ASSERT_TRUE(viaRoot) << viaRoot.error().text;
    EXPECT_EQ(viaRoot->status("inner/deep.txt")->kind, FileKind::regular);

    auto gone = FolderReader::open(path("gone"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text, "open " + path("gone") + ": no such file or directory");
}

TEST_F(Folder, FolderReaderHoldsOnlyTheFoldersOnTheWay) {
    // Counts this process's open descriptors. The iterator's own descriptor is in every count, so
    // it cancels out when two are compared.
    auto open = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    put("sub/inner/deep.txt", "deep");
    put("sub/z.txt", "z");
    // Taken before the reader exists, as the base for the counts below.
    auto before = open();
    {
        auto reader = FolderReader::open(root.string());
        ASSERT_TRUE(reader);
        // Looking up deep.txt leaves inner, the folder it lies in, held open.
        ASSERT_TRUE(reader->status("sub/inner/deep.txt"));
        EXPECT_EQ(open(), before + 3);  // the root, sub and inner
        // A folder left behind is looked up afresh: one swapped for a link is a link.
        fs::remove_all(root / "sub" / "inner");
        // The new link points back to the root, so following it would find a folder rather than a
        // symlink.
        fs::create_directory_symlink(root, root / "sub" / "inner");
        EXPECT_EQ(reader->status("sub/z.txt")->kind, FileKind::regular);
        // z.txt lies in sub, so inner has been closed and the root and sub remain.
        EXPECT_EQ(open(), before + 2);
        EXPECT_EQ(reader->status("sub/inner/deep.txt")->kind, FileKind::symlink);
        EXPECT_EQ(reader->status("to-file")->kind, FileKind::symlink);
        // to-file lies in the root, so sub has been closed as well.
        EXPECT_EQ(open(), before + 1);
    }
    // The reader closes the root when it goes out of scope.
    EXPECT_EQ(open(), before);
}

TEST_F(Folder, AFileReplacedAfterListingIsAnotherFile) {
    auto listed = linkStatus(path("a.txt"));
    // Made while a.txt still exists, so the two can't share an id by reuse of a freed one.
    put("other.txt", "other");
    fs::rename(root / "other.txt", root / "a.txt");
    // The reader is a temporary and gone after this line, so an open file must work without it.
    auto file = FolderReader::open(root.string())->openFile("a.txt");
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_EQ(file->status()->kind, FileKind::regular);
    // Name and kind are as before; the id alone shows the swap.
    EXPECT_NE(file->status()->id, listed->id);
}

TEST_F(Folder, TemporaryFileIsPrivateReadsAtAnOffsetAndGoesWhenClosed) {
    auto created = File::createTemp(root, "brontavel-upload-", ".tar.gz");
    ASSERT_TRUE(created) << created.error().text;
    // Kept as a copy, because created is moved from further down.
    std::string where = created->path();
    EXPECT_EQ(fs::path(where).parent_path(), root);
    EXPECT_TRUE(where.starts_with(path("brontavel-upload-")) && where.ends_with(".tar.gz")) << where;
    // No bits for group or others, so other users can't read what is being packed.
    EXPECT_EQ(fs::status(where).permissions() & fs::perms::all, fs::perms(0600));
    // The first file still exists here, so the second must get another name.
    EXPECT_NE(File::createTemp(root, "brontavel-upload-", ".tar.gz")->path(), where);

    ASSERT_TRUE(created->write("hello world"));
    std::string tail(5, '\0');
    // Offset 6 of "hello world" is the w, and the 5 bytes from there fill the buffer.
    EXPECT_EQ(created->readAt(tail, 6), 5u);
    EXPECT_EQ(tail, "world");
    // A positional read leaves the writing where it was.
    ASSERT_TRUE(created->write("!"));
    std::string all(32, '\0');
    // The 11 bytes from before and the "!" make 12: the later write went to the end, not to where
    // readAt stopped.
    EXPECT_EQ(created->readAt(all, 0), 12u);
    EXPECT_EQ(all.substr(0, 12), "hello world!");

    // The file is deleted by whichever File owns it last. Two moves hand it on, and neither
    // emptied object may delete it.
    File kept;
    {
        File owner = std::move(*created);
        kept = std::move(owner);
    }  // owner goes, moved from: the file stays
    EXPECT_TRUE(fs::exists(where));
    // Assigning over an owner closes and deletes what it held.
    kept = File();
    EXPECT_FALSE(fs::exists(where));

    auto nowhere = File::createTemp(root / "gone", "brontavel-upload-", ".tar.gz");
    ASSERT_FALSE(nowhere);
    const std::string& text = nowhere.error().text;
    // The middle of the name is chosen at run time, so just its start and end can be compared.
    EXPECT_TRUE(text.starts_with("create " + path("gone/brontavel-upload-")) &&
                text.ends_with(".tar.gz: no such file or directory"))
        << text;
}

TEST(Process, ChildrenGetOurEnvironmentLessTheToken) {
    EnvGuard token("BRONTAVEL_TOKEN", "tok-secret"), other("BRONTAVEL_CHILD_SEES", "this");
    auto env = runCapture({"env"});
    ASSERT_TRUE(env);
    // The newline put in front lets the first line match like the others, and the one at the end
    // makes sure the whole value is compared.
    EXPECT_NE(("\n" + *env).find("\nBRONTAVEL_CHILD_SEES=this\n"), std::string::npos) << *env;
    EXPECT_EQ(env->find("BRONTAVEL_TOKEN"), std::string::npos) << *env;
}

// started and succeeded are separate: exit 128 started and failed, while an unknown program never
// started and leaves both texts empty.
TEST(Process, AChildRunKeepsBothStreamsAndHowItEnded) {
    struct Case {
        std::vector<std::string> argv;
        bool started, succeeded;
        std::string out, errors;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2"}, true, true, "out\n", "err\n"},
        {{"sh", "-c", "echo fatal: no >&2; exit 128"}, true, false, "", "fatal: no\n"},
        // more than a pipe holds on each stream at once: neither waits for the other
        {{"sh", "-c", "head -c 300000 /dev/zero; head -c 70000 /dev/zero >&2"},
         true,
         true,
         std::string(300000, '\0'),
         std::string(70000, '\0')},
        {{"no-such-program-here"}, false, false, "", ""},
    };
    for (const auto& c : cases) {
        ChildRun run = runChild(Context{}, c.argv);
        EXPECT_EQ(run.started, c.started) << c.argv.back();
        EXPECT_EQ(run.succeeded, c.succeeded) << c.argv.back();
        EXPECT_EQ(run.out, c.out) << c.argv.back();
        // Just the first 65536 bytes of the error text are compared, so of the 70000 in the third
        // row the last 4464 may be missing.
        EXPECT_EQ(run.errors.substr(0, 65536), c.errors.substr(0, 65536)) << c.argv.back();
    }
}

TEST(Process, ACancelledRunStopsTheChildAndWaitsForIt) {
    TempFolder folder;
    fs::path pidFile = folder.path() / "pid";
    Context ctx;
    // The future waits for its thread when destroyed. Declared after folder and ctx, it goes
    // before them, so the thread never uses them too late.
    auto run = std::async(std::launch::async, [&] {
        // The number is written under another name and then renamed, so a pid file that exists is
        // complete. exec keeps the shell's process id, so the number is sleep's.
        return runCapture(ctx, {"sh", "-c", "echo $$ > pid.tmp && mv pid.tmp pid && exec sleep 30"},
                          folder.path().string());
    });
    // Waits at most 2000 times 5 ms, which is 10 s, for the child to come up.
    for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(pidFile));
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ctx.cancel();
    EXPECT_FALSE(run.get());        // sleep's answer would be an empty text, 30 s from now
    // Signal 0 just asks whether the process exists. A child that ended but wasn't waited for
    // would still be found, so ESRCH means it was reaped too.
    EXPECT_EQ(kill(child, 0), -1);  // stopped and reaped
    EXPECT_EQ(errno, ESRCH);
}

TEST(Terminal, OnlyARealTerminalCounts) {
    FILE* null = std::fopen("/dev/null", "r");  // a character device, yet nobody answers there
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(isTerminal(null));
    std::fclose(null);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    FILE* piped = fdopen(pipeEnds[0], "r");
    EXPECT_FALSE(isTerminal(piped));
    // Closes pipeEnds[0] along with the stream, so the write end is the one left to close by hand.
    std::fclose(piped);
    close(pipeEnds[1]);

    // Makes a pseudo-terminal, so the test needs no terminal of its own; O_NOCTTY keeps it from
    // becoming this process's controlling one.
    int controller = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(grantpt(controller), 0);
    // The other side can be opened only after grantpt and unlockpt.
    ASSERT_EQ(unlockpt(controller), 0);
    // ptsname gives the side that a program sees as its terminal.
    FILE* terminal = std::fopen(ptsname(controller), "r");
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(isTerminal(terminal));
    std::fclose(terminal);
    close(controller);
}

TEST_F(Folder, ReadFileTakesOnlyASmallRegularFile) {
    fs::create_symlink("/dev/zero", root / "to-zero");
    // One byte over the limit is refused, and exactly the limit is read.
    put("big", std::string(ownFileLimit + 1, 'x'));
    put("limit", std::string(ownFileLimit, 'x'));
    // The path may be a link, which is followed; what counts is the file at its end.
    EXPECT_EQ(readFile(root / "a.txt"), "hello");
    EXPECT_EQ(readFile(root / "to-file"), "hello");
    EXPECT_EQ(readFile(root / "limit")->size(), static_cast<size_t>(ownFileLimit));
    struct Case {
        const char* name;
        std::string error;
    } refused[] = {
        {"pipe", path("pipe") + " is not a regular file"},  // never waits for a writer
        {"to-zero", path("to-zero") + " is not a regular file"},
        {"sub", path("sub") + " is not a regular file"},
        {"big", path("big") + " is larger than 1 MiB"},
        {"missing", "open " + path("missing") + ": no such file or directory"},
    };
    for (const auto& c : refused) {
        auto read = readFile(root / c.name);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().text, c.error);
    }
}

TEST_F(Folder, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(root / "secrets");
    put("secrets/env", "old");
    fs::create_symlink("secrets/env", root / "relative");
    fs::create_symlink(root / "relative", root / "chain");
    // chain leads to relative and that to secrets/env. The new content has to land at the end of
    // both steps, because a rename onto chain would put a file in place of the link.
    ASSERT_TRUE(writeFileAtomic(root / "chain", "new", fs::perms(0600)));
    EXPECT_TRUE(fs::is_symlink(root / "chain"));
    EXPECT_TRUE(fs::is_symlink(root / "relative"));
    EXPECT_EQ(readFile(root / "secrets" / "env"), "new");
    // A dangling link gets its target made.
    ASSERT_TRUE(writeFileAtomic(root / "broken", "made", fs::perms(0600)));
    EXPECT_TRUE(fs::is_symlink(root / "broken"));
    EXPECT_EQ(readFile(root / "nowhere"), "made");
    // Only a regular file is replaced; what was there stays.
    fs::create_symlink("/dev/null", root / "to-null");
    for (const char* name : {"pipe", "to-null", "sub"}) {
        auto written = writeFileAtomic(root / name, "x", fs::perms(0600));
        ASSERT_FALSE(written) << name;
        // The error names the path the caller gave: for to-null that is the link, not /dev/null.
        EXPECT_EQ(written.error().text, path(name) + " is not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(root / "pipe"));
    EXPECT_TRUE(fs::is_symlink(root / "to-null"));
    for (const auto& entry : fs::directory_iterator(root / "secrets"))
        EXPECT_EQ(entry.path().filename(), "env");  // no temporary file left
}

// The existing mode stays if it has no bit the wanted one lacks. 0640 lies within 0644 and is
// kept; 0604 has the bit 0004 that 0640 lacks, so the file gets 0640.
TEST_F(Folder, AReplacedFileKeepsItsModeWhenItGivesNoMoreAccess) {
    struct Case {
        // An existing mode of -1 means there is no file yet.
        int existing, wanted, result;
    } cases[] = {
        {-1, 0600, 0600},    // a new file
        {0400, 0600, 0400},  // stricter: kept
        {0600, 0600, 0600},  //
        {0644, 0600, 0600},  // looser: tightened
        {0640, 0644, 0640},  // stricter: kept
        {0604, 0640, 0640},  // neither: the wanted mode
        {0755, 0644, 0644},
    };
    for (const auto& c : cases) {
        // Without this the mode left by the row before would carry over.
        fs::remove(root / "f");
        if (c.existing >= 0) {
            put("f", "old");
            fs::permissions(root / "f", fs::perms(c.existing));
        }
        ASSERT_TRUE(writeFileAtomic(root / "f", "new", fs::perms(c.wanted)));
        struct stat st;
        ASSERT_EQ(stat(path("f").c_str(), &st), 0);
        // 07777 takes in the setuid, setgid and sticky bits, so none of them may appear either.
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.result)) << std::oct << c.existing << " " << c.wanted;
        EXPECT_EQ(readFile(root / "f"), "new");
    }
}

TEST_F(Folder, PrivateFolderIsMadeOrTightened) {
    // The parent doesn't exist yet, so missing levels are made too.
    ASSERT_TRUE(makePrivateDir(root / "new" / "deeper"));
    // Opened up on purpose, so the call below has something to take away.
    fs::permissions(root / "sub", fs::perms(0755));
    ASSERT_TRUE(makePrivateDir(root / "sub"));
    for (const char* dir : {"new/deeper", "sub"}) {
        struct stat st;
        ASSERT_EQ(stat(path(dir).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    // A regular file in the folder's place is a failure.
    EXPECT_FALSE(makePrivateDir(root / "a.txt"));
}

TEST(Library, LoadsALibraryAndFindsItsFunctions) {
    auto z = Library::load("libz.so.1");
    ASSERT_TRUE(z) << z.error().text;
    // A symbol comes back without a type, so the caller has to state the function's real
    // signature.
    auto version = reinterpret_cast<const char* (*)()>(z->symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    // The test is linked with zlib as well, which gives a second answer to compare with.
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(z->symbol("no_such_function"), nullptr);

    auto missing = Library::load("libbrontavel-missing.so.1");
    ASSERT_FALSE(missing);
    // After the library's name come the dynamic loader's own words.
    EXPECT_EQ(missing.error().text,
              "libbrontavel-missing.so.1: cannot open shared object file: No such file or directory");
}

}  // namespace brontavel
