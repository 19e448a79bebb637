// The baseline of the start-up bench: a bare Qt Widgets window of 600 x 500 and nothing else.
// It tells the portal on 127.0.0.1:PORT when its window is shown (GET /bare/shown) and when it
// has painted once (GET /bare/painted), so that the bench times it on the same clock as the
// program.
//
//   bare_window PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace {

int port = 0;

// A GET answered in full before it returns: the portal has logged it by then.
void tell(const char* path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string head = std::string("GET ") + path +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0) {
            char buf[4096];
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
        }
    }
    ::close(fd);
}

class Window : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (!painted_) {
            painted_ = true;
            // After this paint has ended, as the program's grid is counted once drawn.
            QTimer::singleShot(0, [] { tell("/bare/painted"); });
        }
    }

  private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    port = std::atoi(argv[1]);
    QApplication app(argc, argv);
    Window window;
    window.resize(600, 500);
    window.show();
    tell("/bare/shown");
    return app.exec();
}
