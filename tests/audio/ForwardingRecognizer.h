#pragma once

#include "dictation/RecognitionPorts.h"

#include <functional>

namespace testsupport {

// A local recogniser that hands every call to another one and tells what each call was
// given and what it said.
class ForwardingRecognizer final : public LocalRecognizerPort {
public:
    explicit ForwardingRecognizer(LocalRecognizerPort& real)
        : real_(real)
    {
    }
    std::function<void(const RecordingSamples& samples, const Transcript& said)> told;
    // The model file every load reads, whatever the caller names; empty: the one named.
    QString loadFrom;

    void load(const QString& path, std::function<void(bool)> done) override
    {
        real_.load(loadFrom.isEmpty() ? path : loadFrom, std::move(done));
    }
    void release() override { real_.release(); }
    bool hasContext() const override { return real_.hasContext(); }
    void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language, bool translate,
                    bool wordLevel, std::function<void(Transcript)> done) override
    {
        real_.transcribe(samples, prompt, language, translate, wordLevel, [this, samples, done](Transcript t) {
            if (told)
                told(samples, t);
            done(std::move(t));
        });
    }

private:
    LocalRecognizerPort& real_;
};

} // namespace testsupport
