#pragma once

#include "models/Model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;

// Reads the models installed on the local Ollama server (GET /api/tags on its host). A
// server that is not running refuses the connection: that is an expected answer, logged
// at info; other failures are errors. Answers later on the main thread.
class OllamaModelReader : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        QList<ModelID> models;
        // Empty when the server answered; else what to tell the user.
        QString problem;
    };
    using Callback = std::function<void(const Outcome&)>;

    explicit OllamaModelReader(QObject* parent = nullptr);
    void read(Callback done);

private:
    QNetworkAccessManager* network_;
};
