/*
 * Turns message, input and confirm calls into one kind of request and has it answered on the UI
 * thread, by an installed presenter or else by a Qt dialog. The public functions fill a
 * DialogRequest for runDialog, which picks the thread, and showOnUi then picks who answers. Text
 * stays GBK on the way and is converted only where a Qt dialog takes or returns it. The presenter
 * pointer is shared between threads and read afresh under its mutex for each request.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <mutex>

#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

const std::string kDefaultMessageCaption = "\xD0\xC5\xCF\xA2\xA3\xBA";  // 信息：

namespace {

std::mutex presenterMutex;
DialogPresenter* installedPresenter = nullptr;  // guarded by presenterMutex

// Copies the pointer and releases the lock before present runs, so an open dialog never holds up
// setDialogPresenter. A replaced presenter must therefore outlive a call still in progress.
DialogPresenter* currentPresenter() {
    std::lock_guard lock(presenterMutex);
    return installedPresenter;
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        default:
            return QMessageBox::NoIcon;
    }
}

DialogAnswer showOnUi(const DialogRequest& request) {
    if (DialogPresenter* presenter = currentPresenter()) return presenter->present(request);
    DialogAnswer answer;
    if (request.kind == DialogRequest::Kind::Message) {
        QMessageBox box(qtIcon(request.icon), toQString(request.caption), toQString(request.text),
                        QMessageBox::Ok);
        // Qt's default format guesses, and would render text that looks like HTML as markup.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return answer;
    }
    if (request.kind == DialogRequest::Kind::Confirm) {
        QMessageBox box(QMessageBox::Question, toQString(request.caption), toQString(request.text),
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setTextFormat(Qt::PlainText);
        // Enter pressed without looking declines.
        box.setDefaultButton(QMessageBox::Cancel);
        box.setWindowModality(Qt::ApplicationModal);
        answer.accepted = box.exec() == QMessageBox::Ok;
        return answer;
    }
    QInputDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(toQString(request.caption));
    dialog.setLabelText(toQString(request.text));
    dialog.setTextValue(toQString(request.input));
    answer.accepted = dialog.exec() == QDialog::Accepted;
    if (answer.accepted) answer.input = fromQString(dialog.textValue());
    return answer;
}

// Runs the dialog on the UI thread; a caller on another thread waits for the answer.
DialogAnswer runDialog(const DialogRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    DialogAnswer answer;
    // A DialogAnswer starts out accepted; without an application this makes confirmBox return
    // false and inputBox leave its text alone.
    answer.accepted = false;
    if (app == nullptr) return answer;
    // A blocking queued call to the thread it is made from would deadlock, so the UI thread calls
    // directly.
    if (onUiThread()) return showOnUi(request);
    // Capturing locals by reference works because this frame waits until the lambda has run.
    QMetaObject::invokeMethod(
        app, [&] { answer = showOnUi(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace

void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Message;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    runDialog(request);
}

bool inputBox(const std::string& prompt, const std::string& title, std::string& text) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Input;
    request.text = prompt;
    request.caption = title;
    request.input = text;
    const DialogAnswer answer = runDialog(request);
    if (answer.accepted) text = answer.input;
    return answer.accepted;
}

bool confirmBox(const std::string& text, const std::string& caption) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Confirm;
    request.text = text;
    request.caption = caption;
    return runDialog(request).accepted;
}

void setDialogPresenter(DialogPresenter* presenter) {
    std::lock_guard lock(presenterMutex);
    installedPresenter = presenter;
}

}  // namespace kestrel
