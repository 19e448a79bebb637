#include "app/about_window.h"

#include <QLabel>
#include <iterator>

#include "app/form_pictures.h"
#include "app/player_keys.h"
#include "ui/convert.h"
#include "ui/fonts.h"

namespace kestrel {

namespace {

// Below the form: the play window's keys.
constexpr int kKeysHeight = 130;

}  // namespace

AboutWindow::AboutWindow(const Settings& settings, QWidget* parent) : QDialog(parent) {
    // The form's 250 pixels, and below them the play window's keys.
    setGeometry(50, 50, 380, 250 + kKeysHeight);
    setWindowTitle(toQString(settings.displayName));

    窗口EX1 = new WindowSkin(this, {.minimiseButton = false, .closeButton = true});
    窗口EX1->setCaption(settings.displayName);
    // Edition 1.3's text has two more paragraphs: a taller label, set higher.
    标签EX1 = new Label({}, this);
    if (settings.edition == Edition::V13) {
        标签EX1->setGeometry(167, 41, 184, 192);
    } else {
        标签EX1->setGeometry(167, 51, 184, 159);
    }
    // The fallback CJK font is taller than the one the label was laid out for: edition 1.3's
    // eleven lines fit its 192 pixels only a point smaller.
    标签EX1->setFont(uiFont("微软雅黑", settings.edition == Edition::V13 ? 8 : 9));
    标签EX1->setWordWrap(true);
    标签EX1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    标签EX1->setCursor(Qt::PointingHandCursor);
    图片框EX1 = new PictureBox(this);
    图片框EX1->setGeometry(24, 64, 129, 129);
    图片框EX1->setPicture(aboutPicture());
    // The keys in two columns of key and deed.
    QString rows;
    const int count = static_cast<int>(std::size(kPlayerKeys));
    const int half = (count + 1) / 2;
    for (int i = 0; i < half; ++i) {
        rows += QStringLiteral("<tr>");
        for (int j : {i, i + half}) {
            if (j >= count) break;
            rows += QStringLiteral("<td><b>%1</b>&nbsp;</td><td>%2&nbsp;&nbsp;&nbsp;</td>")
                        .arg(QString::fromUtf8(kPlayerKeys[j].keys).toHtmlEscaped(),
                             QString::fromUtf8(kPlayerKeys[j].chinese).toHtmlEscaped());
        }
        rows += QStringLiteral("</tr>");
    }
    keysLabel = new QLabel(this);
    keysLabel->setObjectName(QStringLiteral("keysLabel"));
    keysLabel->setGeometry(14, 232, 356, kKeysHeight);
    keysLabel->setFont(uiFont("微软雅黑", 8));
    keysLabel->setTextFormat(Qt::RichText);
    keysLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    keysLabel->setText(
        QStringLiteral("<b>播放窗口快捷键</b><table cellspacing=\"1\">%1</table>").arg(rows));

    // Its title is the program's name, as the main window's is: the reader says which one.
    setAccessibleName(QStringLiteral("关于 ") + toQString(settings.displayName));
    标签EX1->setAccessibleDescription(QStringLiteral("关于文字，按下打开官方网站"));
    图片框EX1->setAccessibleName(QStringLiteral("程序图标"));

    QObject::connect(标签EX1, &Label::leftButtonPressed, this, [this] {
        if (onLabelPressed) onLabelPressed();
    });
}

AboutWindow::~AboutWindow() = default;

}  // namespace kestrel
