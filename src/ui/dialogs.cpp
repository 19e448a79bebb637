#include "ui/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

const std::string kDefaultMessageCaption = "\xD0\xC5\xCF\xA2\xA3\xBA";  // 信息：

namespace {

std::mutex responderMutex;
DialogResponder& responderSlot() {
    static DialogResponder* slot = new DialogResponder;
    return *slot;
}

DialogResponder currentResponder() {
    std::lock_guard lock(responderMutex);
    return responderSlot();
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
    if (DialogResponder responder = currentResponder()) return responder(request);
    DialogAnswer answer;
    if (request.kind == DialogRequest::Kind::Message) {
        QMessageBox box(qtIcon(request.icon), toQString(request.caption), toQString(request.text),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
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
    answer.accepted = false;
    if (app == nullptr) return answer;
    if (onUiThread()) return showOnUi(request);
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

void setDialogResponder(DialogResponder responder) {
    std::lock_guard lock(responderMutex);
    responderSlot() = std::move(responder);
}

DialogRecorder::DialogRecorder() {
    setDialogResponder([this](const DialogRequest& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        DialogAnswer answer;
        answer.input = request.input;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.erase(answers_.begin());
        }
        return answer;
    });
}

DialogRecorder::~DialogRecorder() { setDialogResponder({}); }

void DialogRecorder::queueAnswer(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<DialogRequest> DialogRecorder::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> DialogRecorder::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const DialogRequest& r : requests_) {
        if (r.kind == DialogRequest::Kind::Message) texts.push_back(r.text);
    }
    return texts;
}

void DialogRecorder::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    answers_.clear();
}

}  // namespace kestrel
