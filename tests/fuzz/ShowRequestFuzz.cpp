// The show request on the local socket: later starts connect, send the
// bytes (the real one sends its version line and activation tokens) and hang
// up. The running instance hears one request per connection, no more and no
// fewer, whatever the bytes were.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/LocalSocketShowRequests.h"

using namespace sonivell;

namespace {
int heard = 0;
// A local connection is taken within microseconds; this is a backstop well
// inside the fuzzer's second per input.
constexpr int kWaitMs = 700;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzFolder folder;
    static platform::linux_::LocalSocketShowRequests* running = [] {
        auto* requests = new platform::linux_::LocalSocketShowRequests(folder.file("sonivell.socket"));
        if (!requests->listen([] { ++heard; })) std::abort();
        return requests;
    }();
    // The first byte: how many starts; the rest is shared out among them.
    const int connections = size == 0 ? 1 : 1 + data[0] % 3;
    const std::size_t share = size <= 1 ? 0 : (size - 1) / static_cast<std::size_t>(connections);
    heard = 0;
    for (int i = 0; i < connections; ++i) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(running->path()));
        FUZZ_CHECK(socket.waitForConnected(1000));
        if (share > 0) socket.write(reinterpret_cast<const char*>(data) + 1 + static_cast<std::size_t>(i) * share,
                                    static_cast<qint64>(share));
        socket.flush();
        socket.disconnectFromServer();
    }
    QElapsedTimer waited;
    waited.start();
    while (heard < connections && waited.elapsed() < kWaitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FUZZ_CHECK(heard == connections);
    return 0;
}
