#pragma once
// The (label, value) pairs a picker offers, as a list model several combos can
// share: the label is shown and edited, the value is the item's UserRole.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace app::ui::widgets {

class ChoiceItems : public QAbstractListModel {
    Q_OBJECT
public:
    using Items = QList<QPair<QString, QVariant>>;
    using QAbstractListModel::QAbstractListModel;

    // Replaces every item; with `by_id`, the labels are also kept by the
    // values read as ids, for `label_of` and `labels`.
    void set_items(Items items, bool by_id = false);
    const Items& items() const { return _items; }
    // The label of an id; empty when none carries it (or the labels were not kept by id).
    QString label_of(const QVariant& id) const { return _labels.value(id.toLongLong()); }
    const QHash<qint64, QString>& labels() const { return _labels; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Items _items;
    QHash<qint64, QString> _labels;
};

}  // namespace app::ui::widgets
