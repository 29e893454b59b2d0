#include "app/ui/widgets/column_fit.h"

#include "app/ui/widgets/data_table.h"

#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace app::ui::widgets {

namespace {

// The width below which a text column that gives way keeps its content whole.
constexpr int READABLE = 100;

class ColumnFit : public QObject {
public:
    ColumnFit(DataTable* table, const QStringList& keys) : QObject(table), table_(table)
    {
        for (const QString& key : keys)
            for (int c = 0; c < table->columns.size(); ++c)
                if (table->columns[c].key == key)
                    give_.append(c);
        QHeaderView* header = table->horizontalHeader();
        header->setStretchLastSection(false);
        table->viewport()->installEventFilter(this);
        connect(table->model(), &QAbstractItemModel::modelReset, this, &ColumnFit::remeasure);
        // Rows changed in place, or other rows shown by the search, are
        // measured at the next fitting.
        const auto forget = [this] {
            naturals_.clear();
            table_->forget_measured();
        };
        connect(table->model(), &QAbstractItemModel::layoutChanged, this, [this, forget] {
            if (table_->proxy->refiltering())
                forget();
            else
                remeasure();
        });
        connect(table->model(), &QAbstractItemModel::dataChanged, this, forget);
        connect(table->model(), &QAbstractItemModel::rowsInserted, this, forget);
        connect(table->model(), &QAbstractItemModel::rowsRemoved, this, forget);
        // A column hidden or shown again by the column chooser.
        connect(header, &QHeaderView::sectionResized, this, [this](int, int before, int after) {
            if (before == 0 || after == 0) {
                table_->forget_measured();
                remeasure();
            }
        });
        later();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A resize or a showing again only shares out the room anew; a new
        // font changes what the texts take.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            table_->forget_measured();
            remeasure();
        }
        else if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            later();
        return QObject::eventFilter(watched, event);
    }

private:
    // Once the table has sized its columns to the rows just set.
    void later()
    {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    }

    // Measuring reads the texts of the rows in view: it is done again only once
    // the rows, the shown columns or the font have changed.
    void remeasure()
    {
        naturals_.clear();
        later();
    }

    // The column's content and title, measured as the table sizes its columns
    // (QTableView hides the measure that its base class offers).
    int natural(int c)
    {
        if (const auto known = naturals_.constFind(c); known != naturals_.cend())
            return *known;
        const QAbstractItemView* view = table_;
        const int known_first = table_->measured_width(c);
        const int width = known_first > 0 ? known_first
                                          : std::max({table_->columns[c].width, view->sizeHintForColumn(c),
                                                      table_->horizontalHeader()->sectionSizeHint(c)});
        naturals_.insert(c, width);
        return width;
    }

    // A hidden table is fitted once shown: measured unseen, a column's
    // content would be read from every row instead of the rows in view.
    void fit()
    {
        pending_ = false;
        if (!table_ || !table_->isVisible())
            return;
        QList<int> shown;
        for (const int c : std::as_const(give_))
            if (!table_->isColumnHidden(c))
                shown.append(c);
        // The first rows' measures serve this first fitting only.
        const auto once = qScopeGuard([this] { table_->forget_measured(); });
        if (shown.isEmpty())
            return;
        // The figures and codes grow to values longer than the first rows had.
        int others = 0;
        for (int c = 0; c < table_->columns.size(); ++c) {
            if (table_->isColumnHidden(c) || give_.contains(c))
                continue;
            const QString& kind = table_->columns[c].kind;
            if (kind != QLatin1String("check") && kind != QLatin1String("buttons") && table_->columnWidth(c) < natural(c))
                table_->setColumnWidth(c, natural(c));
            others += table_->columnWidth(c);
        }
        const QHeaderView* header = table_->horizontalHeader();
        const int room = table_->viewport()->width() - others;
        QList<int> widths;
        int wanted = 0;
        for (const int c : std::as_const(shown)) {
            widths.append(natural(c));
            wanted += widths.last();
        }
        if (wanted <= room) {
            widths[0] += room - wanted;
        } else {
            int excess = wanted - room;
            for (int i = 0; i < shown.size() && excess > 0; ++i) {
                // A short name or place stays whole; a long one keeps a readable start.
                const int floor = std::max({header->sectionSizeHint(shown[i]), header->minimumSectionSize(),
                                            std::min(widths[i], READABLE)});
                const int cut = std::clamp(widths[i] - floor, 0, excess);
                widths[i] -= cut;
                excess -= cut;
            }
        }
        for (int i = 0; i < shown.size(); ++i)
            if (table_->columnWidth(shown[i]) != widths[i])
                table_->setColumnWidth(shown[i], widths[i]);
    }

    QPointer<DataTable> table_;
    QList<int> give_;
    // The columns' measured widths by column, as the rows last measured gave them.
    QHash<int, int> naturals_;
    bool pending_ = false;
};

}  // namespace

void give_way(DataTable* table, const QStringList& keys)
{
    if (table)
        new ColumnFit(table, keys);
}

}  // namespace app::ui::widgets
