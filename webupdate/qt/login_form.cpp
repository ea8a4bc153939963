/*
 * Builds a modal login dialog of fixed size: a painted banner across the top, user name and
 * password fields each with a mnemonic label, and OK and Cancel buttons wired to accept and
 * reject.
 */
#include "webupdate/qt/login_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace spisotek::webupdate::qt {

namespace {

// A 320 x 60 banner, the same size as the label that shows it. fillRect paints every pixel with a
// dark-to-light blue gradient, so the pixmap's uninitialised contents never show. The name is
// drawn over it in bold 14-point white, 12 pixels in from the left and centred vertically.
QPixmap Banner() {
    QPixmap banner(320, 60);
    QPainter painter(&banner);
    QLinearGradient gradient(0, 0, 320, 0);
    gradient.setColorAt(0, QColor(0x1f, 0x3a, 0x6e));
    gradient.setColorAt(1, QColor(0x6f, 0x9a, 0xd8));
    painter.fillRect(banner.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(banner.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Spisotek"));
    return banner;
}

}  // namespace

// Unlike the busy window, this frame keeps a close button; closing the dialog that way rejects it,
// as Cancel does.
TLoginForm::TLoginForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("LoginForm"));
    setFixedSize(328, 223);
    setModal(true);

    auto* banner = new QLabel(this);
    banner->setGeometry(4, 4, 320, 60);
    banner->setPixmap(Banner());

    auto* userLabel = new QLabel(QStringLiteral("&User name: "), this);
    userLabel->setGeometry(16, 84, 100, 21);
    userName_ = new QLineEdit(this);
    userName_->setObjectName(QStringLiteral("userName"));
    userName_->setGeometry(120, 84, 192, 21);
    // With the "&" in the label text, Alt+U moves focus to this field; Alt+P does the same for the
    // password below.
    userLabel->setBuddy(userName_);

    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    passwordLabel->setGeometry(16, 120, 100, 21);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setGeometry(120, 120, 192, 21);
    password_->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style would draw.
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    passwordLabel->setBuddy(password_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(152, 176, 75, 25);
    // As the default button, OK is pressed by Enter in either field, so Enter accepts the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(236, 176, 75, 25);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Typing starts in the user name field.
    userName_->setFocus();
}

}  // namespace spisotek::webupdate::qt
