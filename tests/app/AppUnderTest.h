#pragma once

// The application's dictation as the program builds it: the dictation controller over its
// ports first, then the delegate over that controller.
#include "AppFakes.h"
#include "app/AppDelegate.h"
#include "dictation/SpeakerLines.h"
#include "dictation/WhisperState.h"

#include <memory>

struct AppUnderTest {
    // Builds both anew; the delegate's modes, models and context are the ports'.
    sayloft::app::AppDelegate& build(WhisperState::Ports ports, sayloft::app::AppDelegate::Services services)
    {
        delegate.reset();
        services.modes = ports.modes;
        services.models = ports.models;
        services.context = ports.context;
        state = std::make_unique<WhisperState>(std::move(ports));
        services.dictation = state.get();
        delegate = std::make_unique<sayloft::app::AppDelegate>(std::move(services));
        return *delegate;
    }

    std::unique_ptr<WhisperState> state;
    std::unique_ptr<sayloft::app::AppDelegate> delegate; // goes before the controller
};

// The live speaker stream's lines, kept instead of printed.
struct CapturedSpeakerLines : SpeakerLineWriter {
    QStringList lines;
    void writeLine(const QString& line) override { lines << line; }
};
