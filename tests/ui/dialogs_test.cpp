/*
 * Tests messageBox() and inputBox() in two ways. With a DialogRecorder in scope, requests are
 * captured and answered without a window, which lets the tests check captions, icons, answers and
 * the blocking of a worker thread. Without one, real Qt dialogs open, and a timer started
 * beforehand reads and closes them from inside the modal event loop.
 */
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/support/dialog_recorder.h"
#include "ui_test_support.h"

namespace kestrel::test {
namespace {

const QString kInfoCaption = QString::fromUtf8("\xE4\xBF\xA1\xE6\x81\xAF\xEF\xBC\x9A");  // 信息：

// A recorder that notes, as it presents each box, whether the worker that asked for it has
// gone on already, and whether it presents on the UI thread.
class WorkerWatch : public DialogRecorder {
  public:
    // Keeps a reference, so the flag has to outlive the recorder; the test declares the flag first
    // for that reason.
    explicit WorkerWatch(const std::atomic<bool>& returned) : returned_(returned) {}
    DialogAnswer present(const DialogRequest& request) override {
        // The worker sets the flag after its second call, so finding it true here means that both
        // calls came back before this box was answered.
        if (returned_.load()) returnedBeforeAnswer = true;
        // The application object lives on the UI thread, so its thread is the one to compare with.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offUiThread = true;
        return DialogRecorder::present(request);
    }
    bool returnedBeforeAnswer = false;
    bool offUiThread = false;

  private:
    const std::atomic<bool>& returned_;
};

TEST(MessageBox, WorkerBlocksUntilTheUiThreadAnswers) {
    std::atomic<bool> returned{false};
    WorkerWatch recorder(returned);
    std::thread worker([&] {
        // Caption and icon are left out here to test the defaults, the GBK info caption and
        // MessageIcon::None.
        messageBox("please wait");
        messageBox("not found", "tip", MessageIcon::Information);
        returned = true;
    });
    // The answers can only come from the UI thread, once it runs its events here.
    EXPECT_TRUE(waitUntil("the worker's dialog call to return", [&] { return returned.load(); }));
    // Joining before the recorded requests are read means the worker can no longer add to them.
    worker.join();
    EXPECT_FALSE(recorder.returnedBeforeAnswer);
    EXPECT_FALSE(recorder.offUiThread);

    const auto requests = recorder.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, DialogRequest::Kind::Message);
    EXPECT_EQ(requests[0].text, "please wait");
    EXPECT_EQ(requests[0].caption, "\xD0\xC5\xCF\xA2\xA3\xBA");
    EXPECT_EQ(requests[0].icon, MessageIcon::None);
    EXPECT_EQ(requests[1].caption, "tip");
    EXPECT_EQ(requests[1].icon, MessageIcon::Information);
    EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"please wait", "not found"}));
}

TEST(InputBox, OkStoresTheFieldAndCancelKeepsTheText) {
    const struct {
        const char* name;
        DialogAnswer answer;
        bool ok;
        std::string text;
    } cases[] = {
        {"ok", {true, "http://v/1"}, true, "http://v/1"},
        {"ok with empty field", {true, ""}, true, ""},
        {"cancel", {false, "typed"}, false, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts with no requests, so a count of exactly one holds
        // every time.
        DialogRecorder recorder;
        // The answer must be queued first, because inputBox() returns only once it has been
        // answered.
        recorder.queueAnswer(c.answer);
        std::string text = "before";
        EXPECT_EQ(inputBox("prompt", "title", text), c.ok);
        EXPECT_EQ(text, c.text);
        const auto requests = recorder.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, DialogRequest::Kind::Input);
        EXPECT_EQ(requests[0].text, "prompt");
        EXPECT_EQ(requests[0].caption, "title");
        // The caller's current text travels with the request as the initial content of the field.
        EXPECT_EQ(requests[0].input, "before");
        // Input requests do not show up in messages(), which lists message texts only.
        EXPECT_TRUE(recorder.messages().empty());
    }
}

TEST(MessageBox, RealBoxIsModalWithTheDefaultCaptionAndOneOkButton) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer may fire before the box is up or after it has closed; there is no QMessageBox
        // to read then, and the next tick tries again.
        if (box == nullptr) return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        modal = box->windowModality() == Qt::ApplicationModal;
        // The click ends the modal loop and lets messageBox() return, so everything of interest is
        // copied out beforehand.
        box->button(QMessageBox::Ok)->click();
    });
    // Has to start before the call below, which blocks this thread; the ticks are delivered by the
    // dialog's own event loop.
    poll.start(20);
    messageBox("\xC7\xEB\xB5\xC8\xB4\xFD", kDefaultMessageCaption, MessageIcon::Error);  // 请等待
    EXPECT_EQ(title, kInfoCaption);
    EXPECT_EQ(text, QString::fromUtf8("\xE8\xAF\xB7\xE7\xAD\x89\xE5\xBE\x85"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

TEST(InputBox, RealDialogReturnsWhatTheUserTyped) {
    QString label;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        label = dialog->labelText();
        // The text goes in before accept(), since accepting closes the dialog and hands over the
        // field as it is then.
        dialog->setTextValue(QStringLiteral("https://example.test/v"));
        dialog->accept();
    });
    poll.start(20);
    // Starts empty, so the address found afterwards can only come from the dialog.
    std::string text;
    EXPECT_TRUE(inputBox("paste", "manual", text));
    EXPECT_EQ(text, "https://example.test/v");
    EXPECT_EQ(label, QStringLiteral("paste"));
}

}  // namespace
}  // namespace kestrel::test
