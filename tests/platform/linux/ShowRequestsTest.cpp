#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QLocalSocket>
#include <QtGlobal>

#include "platform/linux/LocalSocketShowRequests.h"
#include "platform/linux/QtEventLoop.h"
#include "support/QtGuiTestApp.h"

using namespace std::chrono_literals;
using sonivell::platform::linux_::ActivationTokens;
using sonivell::platform::linux_::decodeShowRequest;
using sonivell::platform::linux_::encodeShowRequest;
using sonivell::platform::linux_::LocalSocketShowRequests;
using sonivell::platform::linux_::QtEventLoop;

namespace {

struct ShowRequestsTest : testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureGuiApplication(); }
    void SetUp() override {
        char dir[] = "/tmp/sonivell-show-XXXXXX";
        folder = ::mkdtemp(dir);
        path = folder + "/sonivell.socket";
    }
    QtEventLoop loop;
    std::string folder;
    std::string path;
    int heard = 0;
};

// The request itself: tests/platform/InstanceContractTest.cpp. The socket
// is the user's alone.
TEST_F(ShowRequestsTest, theSocketIsTheUsersAlone) {
    LocalSocketShowRequests running(path);
    ASSERT_TRUE(running.listen([&] { ++heard; }));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ShowRequestsTest, aSocketAKilledInstanceLeftNeitherStopsNorDelaysEitherSide) {
    // A bound socket nobody listens on any more, as a killed run leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    LocalSocketShowRequests later(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(later.requestShow());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);

    LocalSocketShowRequests running(path);
    ASSERT_TRUE(running.listen([&] { ++heard; }));
    EXPECT_TRUE(later.requestShow());
    loop.waitFor(5s, [&] { return heard == 1; });
    EXPECT_EQ(heard, 1);
}

// A later start that connects and then says nothing (stopped, or a stray
// client) still counts once, after the request's second; one that hung up
// is not counted again when that second has passed.
TEST_F(ShowRequestsTest, aSilentConnectionCountsOnceAfterASecondAndAFinishedOneOnlyOnce) {
    LocalSocketShowRequests running(path);
    ASSERT_TRUE(running.listen([&] { ++heard; }));

    QLocalSocket silent;
    silent.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(silent.waitForConnected(1000));
    const auto start = std::chrono::steady_clock::now();
    loop.waitFor(3s, [&] { return heard == 1; });
    EXPECT_EQ(heard, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);

    LocalSocketShowRequests later(path);
    EXPECT_TRUE(later.requestShow());
    loop.waitFor(3s, [&] { return heard == 2; });
    EXPECT_EQ(heard, 2);
    // Past the request's second: nothing more.
    loop.waitFor(1500ms, [&] { return heard > 2; });
    EXPECT_EQ(heard, 2);
}

TEST_F(ShowRequestsTest, withoutARuntimeFolderNothingIsSentOrHeard) {
    LocalSocketShowRequests none{std::string()};
    EXPECT_FALSE(none.listen([&] { ++heard; }));
    EXPECT_FALSE(none.requestShow());
    EXPECT_EQ(LocalSocketShowRequests::defaultPath().empty(), std::getenv("XDG_RUNTIME_DIR") == nullptr ||
                                                                 std::getenv("XDG_RUNTIME_DIR")[0] != '/');
}

TEST_F(ShowRequestsTest, aRequestFromAnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    LocalSocketShowRequests running(path);
    ASSERT_TRUE(running.listen([&] { ++heard; }));
    // Open to everyone, as a careless runtime folder might leave it: the
    // peer's user is what is checked.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect at all";
    loop.waitFor(500ms, [&] { return heard > 0; });
    EXPECT_EQ(heard, 0);

    LocalSocketShowRequests later(path);  // this user
    EXPECT_TRUE(later.requestShow());
    loop.waitFor(5s, [&] { return heard == 1; });
    EXPECT_EQ(heard, 1);
}

// The launcher's token travels with the request and is in the running
// instance's environment, where Qt's Wayland platform takes it, by the time
// the request is heard; a start of an older version sends nothing and is
// still a request.
TEST_F(ShowRequestsTest, aLaterStartsActivationTokensReachTheRunningInstanceBeforeItsRequest) {
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    LocalSocketShowRequests running(path);
    std::string tokenWhenHeard;
    std::string idWhenHeard;
    ASSERT_TRUE(running.listen([&] {
        ++heard;
        tokenWhenHeard = qEnvironmentVariable("XDG_ACTIVATION_TOKEN").toStdString();
        idWhenHeard = qEnvironmentVariable("DESKTOP_STARTUP_ID").toStdString();
    }));
    LocalSocketShowRequests later(path, ActivationTokens{"sway-token-17", "launcher-42_TIME1234"});
    ASSERT_TRUE(later.requestShow());
    loop.waitFor(5s, [&] { return heard == 1; });
    ASSERT_EQ(heard, 1);
    EXPECT_EQ(tokenWhenHeard, "sway-token-17");
    EXPECT_EQ(idWhenHeard, "launcher-42_TIME1234");

    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    QLocalSocket older;
    older.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(older.waitForConnected(1000));
    older.disconnectFromServer();
    loop.waitFor(5s, [&] { return heard == 2; });
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(tokenWhenHeard, "");
    EXPECT_EQ(idWhenHeard, "");
}

TEST(ShowRequestFormat, onlyWellFormedUsableTokensOfThisVersionAreTaken) {
    struct Case {
        const char* what;
        std::string bytes;
        ActivationTokens expected;
    };
    const std::string longToken(513, 'a');
    const Case cases[] = {
        {"an older start: nothing", "", {}},
        {"both", "sonivell-show 1\nXDG_ACTIVATION_TOKEN=abc\nDESKTOP_STARTUP_ID=id_TIME9\n", {"abc", "id_TIME9"}},
        {"another version", "sonivell-show 2\nXDG_ACTIVATION_TOKEN=abc\n", {}},
        {"a line cut off", "sonivell-show 1\nXDG_ACTIVATION_TOKEN=abc", {}},
        {"spaces or controls in a token", "sonivell-show 1\nXDG_ACTIVATION_TOKEN=a b\nDESKTOP_STARTUP_ID=x\x01y\n", {}},
        {"too long", "sonivell-show 1\nXDG_ACTIVATION_TOKEN=" + longToken + "\n", {}},
        {"unknown names and junk lines", "sonivell-show 1\nPATH=/tmp\njunk\n=x\nDESKTOP_STARTUP_ID=ok\n", {"", "ok"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeShowRequest(c.bytes), c.expected) << c.what;
    }
    // What a start sends is what the running one reads; unusable tokens stay home.
    const ActivationTokens sent{"tok:en/1", "x_TIME5"};
    EXPECT_EQ(decodeShowRequest(encodeShowRequest(sent)), sent);
    EXPECT_EQ(decodeShowRequest(encodeShowRequest({"with space", ""})), ActivationTokens{});
}

}  // namespace
