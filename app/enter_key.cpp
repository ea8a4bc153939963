#include "app/enter_key.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace spisotek::app {

namespace {

class EnterFilter : public QObject {
  public:
    explicit EnterFilter(QPushButton* button) : QObject(button), button_(button) {}

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        if (button_->isEnabled() && button_->isVisible()) {
            button_->click();
        }
        return true;
    }

  private:
    QPushButton* button_;
};

}  // namespace

void ClickOnEnter(QPushButton* button, std::initializer_list<QWidget*> fields) {
    auto* filter = new EnterFilter(button);
    button->installEventFilter(filter);
    for (QWidget* field : fields) {
        field->installEventFilter(filter);
        // An editable combo box passes keys on to its line edit.
        if (auto* box = qobject_cast<QComboBox*>(field); box != nullptr && box->lineEdit()) {
            box->lineEdit()->installEventFilter(filter);
        }
    }
}

}  // namespace spisotek::app
