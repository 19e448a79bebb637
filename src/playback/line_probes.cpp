#include "playback/line_probes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "app/program.h"
#include "app/workers.h"
#include "engine/web_address.h"
#include "text/codepage.h"
#include "ui/browser.h"

namespace kestrel {

namespace {

constexpr const char* kRunName = "kestrel-line-probes";

// Between an item's label and its mark; a space is never the second byte of a GBK character, so
// the text is found only where it was put.
const std::string& markSeparator() {
    static const std::string text = utf8ToGbk(" · ");
    return text;
}

// Tenths of a second, at least one: a line that answers at once still took some time.
std::string secondsText(long ms) {
    const long tenths = std::max(1L, (ms + 50) / 100);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " 秒";
}

// What the request line carries. An address with spaces or raw non-ASCII bytes goes to the engine
// escaped (its tolerant reading), and so it goes to the check; any other address as written.
std::string requestAddress(const std::string& address, const QUrl& url) {
    const bool plain = std::all_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
    return plain ? address : url.toEncoded().toStdString();
}

bool isAlive(const ProbeResult& r) { return !r.failure; }

// How the notice names a dead line's outcome: a bare status code would say little there.
std::string deadText(const ProbeResult& r) {
    const long status = r.failure.httpStatus;
    if (r.failure.kind == FailureKind::HttpError && (status < 200 || status >= 300)) {
        return "返回 " + std::to_string(status);
    }
    return probeMark(r);
}

// The checks of one episode in one window. A child of the window, it goes with the window, and
// its going stops the checks; their results come back on the UI thread as data.
class ProbeRun : public QObject {
  public:
    ProbeRun(Program& program, PlayWindow& window, std::vector<ProbedItem> items)
        : QObject(&window),
          program_(program),
          window_(window),
          items_(std::move(items)),
          results_(items_.size()),
          policyRefused_(items_.size(), false),
          episode_(program.state().videoLink),
          playedAddress_(program.state().playUrl) {
        setObjectName(QLatin1String(kRunName));
        // Closing is enough: the checks stop before the window is gone.
        window.installEventFilter(this);
    }
    ~ProbeRun() override { stop_->store(true); }
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;

    const std::string& episode() const { return episode_; }

    void start(bool clearOldMarks) {
        std::vector<std::string> addresses;
        std::vector<std::size_t> itemOf;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (clearOldMarks) setComboItemText(combo(), itemNumber(i), items_[i].label);
            // What the browser would refuse is never asked for.
            const QUrl url = addressToUrl(items_[i].address);
            if (!isHttpUrl(url)) {
                policyRefused_[i] = true;
                results_[i] = ProbeResult{.index = i, .failure = {.kind = FailureKind::NotWeb}};
                mark(i, refusedLineMark());
                continue;
            }
            addresses.push_back(requestAddress(items_[i].address, url));
            itemOf.push_back(i);
        }
        if (addresses.empty()) return;
        ProbeOptions options;
        options.transfer.userAgent = window_.播放链接框->userAgent().toStdString();
        QPointer<ProbeRun> self(this);
        startWorker(program_.state(), [addresses = std::move(addresses), itemOf = std::move(itemOf),
                                       options, stop = stop_, self] {
            probeLines(addresses, options, *stop, [&](const ProbeResult& found) {
                ProbeResult r = found;
                r.index = itemOf[found.index];
                QMetaObject::invokeMethod(
                    qApp,
                    [self, r] {
                        if (self) self->apply(r);
                    },
                    Qt::QueuedConnection);
            });
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Close) stop_->store(true);
        return QObject::eventFilter(watched, event);
    }

  private:
    static int itemNumber(std::size_t i) { return static_cast<int>(i) + 1; }
    ComboBox& combo() { return *window_.播放接口组合框; }

    void apply(const ProbeResult& r) {
        if (r.index >= items_.size() || stop_->load()) return;
        results_[r.index] = r;
        mark(r.index, probeMark(r));
        noticeIfPlayedLineDead();
    }

    void mark(std::size_t i, const std::string& markUtf8) {
        setComboItemText(combo(), itemNumber(i),
                         items_[i].label + markSeparator() + utf8ToGbk(markUtf8));
    }

    // The line that started playing, while it is still the one played, once its check says it
    // is dead and the fastest live line is known (or none is left to answer).
    void noticeIfPlayedLineDead() {
        if (program_.state().playUrl != playedAddress_) return;
        std::optional<std::size_t> played;
        for (std::size_t i = 0; i < items_.size() && !played; ++i) {
            if (items_[i].address == playedAddress_) played = i;
        }
        // A line the policy refuses, or whose certificate the browser refused, already has the
        // browser's own notice.
        if (!played || !results_[*played] || isAlive(*results_[*played]) ||
            policyRefused_[*played] ||
            results_[*played]->failure.kind == FailureKind::BadCertificate) {
            return;
        }
        std::optional<std::size_t> fastest;
        bool pending = false;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!results_[i]) {
                pending = true;
            } else if (isAlive(*results_[i]) &&
                       (!fastest || results_[i]->firstByteMs < results_[*fastest]->firstByteMs)) {
                fastest = i;
            }
        }
        if (!fastest && pending) return;
        std::string heading =
            "线路" + std::to_string(itemNumber(*played)) + " " + deadText(*results_[*played]);
        if (fastest) {
            heading += "；最快的可用线路: 线路" + std::to_string(itemNumber(*fastest)) + " (" +
                       probeMark(*results_[*fastest]) + ")";
        } else {
            heading += "；没有可用的线路";
        }
        if (heading == shownHeading_) return;
        shownHeading_ = heading;
        window_.showNotice(QStringLiteral("dead-line"), QString::fromStdString(heading),
                           QStringLiteral("播放窗口打开时已检查每条线路，请在右上角的列表中"
                                          "选择一条可用的线路。"));
    }

    Program& program_;
    PlayWindow& window_;
    std::vector<ProbedItem> items_;
    std::vector<std::optional<ProbeResult>> results_;
    std::vector<bool> policyRefused_;
    std::string episode_;
    std::string playedAddress_;
    std::string shownHeading_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::string probeMark(const ProbeResult& result) {
    const long status = result.failure.httpStatus;
    switch (result.failure.kind) {
        case FailureKind::None:
            return secondsText(result.firstByteMs);
        case FailureKind::HttpError:
            if (status >= 200 && status < 300) return "无内容";
            return std::to_string(status);
        case FailureKind::NoSuchHost:
            return "找不到服务器";
        case FailureKind::Refused:
            return "无法连接";
        case FailureKind::TimedOut:
            return "超时";
        case FailureKind::NotWeb:
            return refusedLineMark();
        case FailureKind::BadCertificate:
            return "证书无效";
        case FailureKind::Other:
            break;
    }
    return "连接出错";
}

std::string refusedLineMark() { return "已拒绝"; }

std::string lineLabel(const std::string& itemText) {
    return itemText.substr(0, itemText.find(markSeparator()));
}

void probePlayLines(Program& program, PlayWindow& window, const std::vector<ProbedItem>& items) {
    if (!program.settings().probePlayLines || items.empty()) return;
    auto* running = dynamic_cast<ProbeRun*>(
        window.findChild<QObject*>(QLatin1String(kRunName), Qt::FindDirectChildrenOnly));
    if (running != nullptr && running->episode() == program.state().videoLink) return;
    const bool hadMarks = running != nullptr;
    delete running;
    auto* run = new ProbeRun(program, window, items);
    run->start(hadMarks);
}

}  // namespace kestrel
