/*
 * Builds a ChatModel from a Model, resolving provider and format separately by id against the
 * built-in providers; an id that none of them has gives the local provider.
 */
#include "models/ChatModelFor.h"

namespace {

IntelligenceProvider providerFor(const QString& id)
{
    for (const IntelligenceProvider& p :
         {IntelligenceProvider::sayloft(), IntelligenceProvider::groq(), IntelligenceProvider::anthropic(),
          IntelligenceProvider::deepgram(), IntelligenceProvider::openai(), IntelligenceProvider::ollama()}) {
        if (p.id == id)
            return p;
    }
    return IntelligenceProvider::local();
}

} // namespace

ChatModel chatModelFor(const Model& m)
{
    return ChatModel{m.id, m.modelID, m.APIKey, providerFor(m.provider.id), providerFor(m.format.id), m.completionPath};
}
