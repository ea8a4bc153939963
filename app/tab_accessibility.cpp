/*
 * Replaces Qt's accessibility description of a tab bar with one that reads every tab's state live
 * from the bar. TabBarDescription answers for the bar itself and creates one TabDescription per
 * tab index only when one is asked for. It registers each of them in Qt's accessibility cache,
 * keeps their ids and deletes them when it is destroyed. Each TabDescription holds only the bar,
 * through a QPointer, and an index, so a hidden tab is reported as invisible, with an empty
 * rectangle and no action. DescribeTabsForAccessibility installs the bar's description.
 */
#include "app/tab_accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

namespace spisotek::app {

namespace {

// One tab; its description lives in Qt's accessibility cache and is freed by
// the bar's description.
class TabDescription : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // Holds a position, not a particular tab: after tabs are inserted or removed, the same object
    // describes whichever tab now sits at index_.
    TabDescription(QTabBar* bar, int index) : bar_(bar), index_(index) {}

    // The QPointer turns null when the bar is deleted, which makes every query report an invalid
    // object.
    bool isValid() const override { return bar_ != nullptr && index_ < bar_->count(); }
    // A tab is not a QObject of its own.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return isValid() && bar_->window() != nullptr ? bar_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        // Once the bar's description is registered, this yields the TabBarDescription that created
        // this tab.
        return QAccessible::queryAccessibleInterface(bar_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // A hidden tab, or any tab of a hidden bar, is neither selectable nor focusable, and it is
        // reported offscreen as well as invisible.
        const bool shown = Shown();
        state.invisible = !shown;
        state.offscreen = !shown;
        state.disabled = !bar_->isTabEnabled(index_);
        state.selectable = shown;
        state.focusable = shown && bar_->focusPolicy() != Qt::NoFocus;
        state.selected = index_ == bar_->currentIndex();
        // The current tab counts as focused only while the bar itself has keyboard focus.
        state.focused = state.selected && bar_->hasFocus();
        return state;
    }

    QRect rect() const override {
        if (!isValid() || !Shown()) {
            return {};
        }
        const QRect tab = bar_->tabRect(index_);
        // tabRect is in the bar's coordinates; mapping its corner gives the screen coordinates
        // assistive technology expects.
        return {bar_->mapToGlobal(tab.topLeft()), tab.size()};
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
            case QAccessible::Name: {
                // The captions carry spaces for the look and may carry a mnemonic.
                QString name = bar_->tabText(index_);
                name.remove(QLatin1Char('&'));
                // For example " &Firmy " becomes "Firmy".
                return name.trimmed();
            }
            case QAccessible::Description:
                return bar_->tabToolTip(index_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the action interface is offered; every other interface type gets null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        // A press is offered only for a tab that is shown and enabled.
        return isValid() && Shown() && bar_->isTabEnabled(index_) ? QStringList{pressAction()}
                                                                  : QStringList{};
    }
    void doAction(const QString& name) override {
        // The check is repeated through actionNames, so a request for a hidden or disabled tab
        // does nothing; otherwise the tab is chosen through setCurrentIndex, as a click would
        // choose it.
        if (name == pressAction() && actionNames().contains(name)) {
            bar_->setCurrentIndex(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    // isTabVisible is false for a tab hidden with setTabVisible; the bar's own visibility is
    // required as well.
    bool Shown() const { return bar_->isVisible() && bar_->isTabVisible(index_); }

    QPointer<QTabBar> bar_;
    int index_;
};

class TabBarDescription : public QAccessibleWidget {
  public:
    explicit TabBarDescription(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    // The tab descriptions are deleted through the cache by id, so the cache drops its entries
    // with them.
    ~TabBarDescription() override {
        for (const QAccessible::Id id : tabs_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // Hidden tabs are counted too, so child indices match the bar's tab indices.
    int childCount() const override { return Bar()->count(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= Bar()->count()) {
            return nullptr;
        }
        // Descriptions are created in index order up to the one asked for, so tabs_[i] always
        // describes tab i; asking for child 2 with none created registers 0, 1 and 2.
        while (static_cast<int>(tabs_.size()) <= index) {
            tabs_.push_back(QAccessible::registerAccessibleInterface(
                new TabDescription(Bar(), static_cast<int>(tabs_.size()))));
        }
        return QAccessible::accessibleInterface(tabs_[static_cast<std::size_t>(index)]);
    }

    // Only descriptions already created are searched; any other interface gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < tabs_.size(); ++i) {
            if (QAccessible::accessibleInterface(tabs_[i]) == child) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in screen coordinates, as rect() reports them; hidden tabs have an empty
        // rectangle and never match. Asking creates the descriptions of every tab checked.
        for (int i = 0; i < Bar()->count(); ++i) {
            QAccessibleInterface* tab = child(i);
            if (tab != nullptr && tab->rect().contains(x, y)) {
                return tab;
            }
        }
        return nullptr;
    }

  private:
    // The widget is always the QTabBar given to the constructor.
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }

    // Mutable because child() is const and still creates descriptions.
    mutable std::vector<QAccessible::Id> tabs_;
};

}  // namespace

void DescribeTabsForAccessibility(QTabBar* bar) {
    // Registered for the bar, this description is the one every later query
    // for the bar finds, ahead of Qt's own.
    QAccessible::registerAccessibleInterface(new TabBarDescription(bar));
}

}  // namespace spisotek::app
