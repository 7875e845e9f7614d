#pragma once

#include "modes/Mode.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The examples of the edited mode, in stored order, for the prompt page's cards.
class PromptExampleListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Examples come from the mode editor")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ExampleIDRole = Qt::UserRole + 1, InputRole, OutputRole, PreviewRole };

    explicit PromptExampleListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(examples_.size()); }

    const QList<PromptExample>& examples() const { return examples_; }
    void reset(const QList<PromptExample>& examples);
    void insertFirst(const PromptExample& example);
    // Removes every example with this id.
    void removeID(const QUuid& id);
    // Changes one example's texts in place (the card keeps its editor and focus).
    void update(const PromptExample& example);
    int indexOfID(const QUuid& id) const;

    // The first 50 grapheme clusters of text.
    static QString preview(const QString& text, int graphemes = 50);

signals:
    void countChanged();

private:
    QList<PromptExample> examples_;
};
