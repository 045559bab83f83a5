#include "widgets/GridAccessible.h"

#include "widgets/GridView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QLibraryInfo>
#include <QPointer>

namespace lumaro {

namespace {

// Qt keeps its table interface private, so the grid's interface is Qt's own one wrapped: every
// question goes to it (the table, its cells and headers included) and only the actions are
// answered here. The wrapped interface is asked for through the usual query while the factory
// stands aside; Qt's cache then holds both, the wrapper under the grid, and the wrapper
// deletes the inner one when it goes.
class GridAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    GridAccessible(GridView* grid, QAccessibleInterface* inner)
        : m_grid(grid)
        , m_inner(inner)
        , m_innerId(QAccessible::uniqueId(inner))
    {
    }
    ~GridAccessible() override { QAccessible::deleteAccessibleInterface(m_innerId); }

    bool isValid() const override { return m_grid && m_inner->isValid(); }
    QObject* object() const override { return m_grid; }
    QWindow* window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface* parent() const override { return m_inner->parent(); }
    QAccessibleInterface* child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void virtual_hook(int id, void* data) override { m_inner->virtual_hook(id, data); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return m_inner->interface_cast(type);
    }

    // The grid's row actions that can run now, then what Qt's table offers.
    QStringList actionNames() const override
    {
        QStringList names;
        if (m_grid) {
            for (QAction* action : m_grid->rowActions()) {
                if (action->isEnabled() && action->isVisible())
                    names << GridView::actionName(action);
            }
        }
        if (QAccessibleActionInterface* own = m_inner->actionInterface())
            names << own->actionNames();
        return names;
    }
    QString localizedActionName(const QString& name) const override
    {
        if (rowAction(name))
            return name;
        QAccessibleActionInterface* own = m_inner->actionInterface();
        return own ? own->localizedActionName(name) : QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override
    {
        if (QAction* action = rowAction(name))
            return action->toolTip();
        QAccessibleActionInterface* own = m_inner->actionInterface();
        return own ? own->localizedActionDescription(name)
                   : QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override
    {
        if (QAction* action = rowAction(name)) {
            if (action->isEnabled())
                action->trigger();
        } else if (QAccessibleActionInterface* own = m_inner->actionInterface()) {
            own->doAction(name);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (QAction* action = rowAction(name)) {
            QStringList keys;
            for (const QKeySequence& key : action->shortcuts())
                keys << key.toString(QKeySequence::NativeText);
            return keys;
        }
        QAccessibleActionInterface* own = m_inner->actionInterface();
        return own ? own->keyBindingsForAction(name) : QStringList();
    }

private:
    QAction* rowAction(const QString& name) const
    {
        if (!m_grid)
            return nullptr;
        for (QAction* action : m_grid->rowActions()) {
            if (GridView::actionName(action) == name)
                return action;
        }
        return nullptr;
    }

    QPointer<GridView> m_grid;
    QAccessibleInterface* m_inner;
    QAccessible::Id m_innerId;
};

bool g_standingAside = false;

QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    if (g_standingAside || className != QLatin1String(GridView::staticMetaObject.className()))
        return nullptr;
    auto* grid = qobject_cast<GridView*>(object);
    if (!grid)
        return nullptr;
    g_standingAside = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    g_standingAside = false;
    return inner ? new GridAccessible(grid, inner) : nullptr;
}

} // namespace

void installGridAccessible()
{
    static bool installed = false;
    // A debug build of Qt asserts that an object is cached once; there the grid keeps Qt's own
    // interface and its actions stay on their keys and in the context menu.
    if (installed || QLibraryInfo::isDebugBuild())
        return;
    installed = true;
    QAccessible::installFactory(gridFactory);
}

} // namespace lumaro
