#include "app/enter_key.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

namespace spisotek::app {

namespace {

bool IsEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class EnterFilter : public QObject {
  public:
    explicit EnterFilter(QPushButton* button) : QObject(button), button_(button) {}

    void Click() {
        if (button_->isEnabled() && button_->isVisible()) {
            button_->click();
        }
    }

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (!IsEnter(event)) {
            return false;
        }
        Click();
        return true;
    }

  private:
    QPushButton* button_;
};

// Enter in the list of completions a combo box offers while typing: with an
// item chosen in the list it takes that item (the completer's own work);
// with none it closes the list and searches for the text as typed.
class CompletionEnterFilter : public QObject {
  public:
    CompletionEnterFilter(QAbstractItemView* popup, EnterFilter* search)
        : QObject(popup), popup_(popup), search_(search) {}

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (!IsEnter(event) || !popup_->isVisible() || popup_->currentIndex().isValid()) {
            return false;
        }
        popup_->hide();
        search_->Click();
        return true;
    }

  private:
    QAbstractItemView* popup_;
    EnterFilter* search_;
};

}  // namespace

void ClickOnEnter(QPushButton* button, std::initializer_list<QWidget*> fields) {
    auto* filter = new EnterFilter(button);
    button->installEventFilter(filter);
    for (QWidget* field : fields) {
        field->installEventFilter(filter);
        // An editable combo box passes keys on to its line edit, and while
        // its completions are shown they take the keys.
        if (auto* box = qobject_cast<QComboBox*>(field); box != nullptr && box->lineEdit()) {
            box->lineEdit()->installEventFilter(filter);
            // (Completion inline in the field has no list.)
            QCompleter* completer = box->completer();
            if (QAbstractItemView* popup = completer != nullptr ? completer->popup() : nullptr) {
                // Installed after the completer's own filter, so asked first.
                popup->installEventFilter(new CompletionEnterFilter(popup, filter));
            }
        }
    }
}

}  // namespace spisotek::app
