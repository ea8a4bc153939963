#pragma once

#include <QDialog>

class QLineEdit;

namespace spisotek::webupdate::qt {

// The login dialog of HTTP authentication: a banner, user name and password
// (shown as "*"), OK (the default) and Cancel; both fields start empty.
// Owned by the caller; modal when run with exec().
class TLoginForm : public QDialog {
  public:
    explicit TLoginForm(QWidget* parent = nullptr);

    QLineEdit* UserName() const { return userName_; }
    QLineEdit* Password() const { return password_; }

  private:
    QLineEdit* userName_;
    QLineEdit* password_;
};

}  // namespace spisotek::webupdate::qt
