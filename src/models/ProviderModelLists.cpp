/*
 * Builds fixed model lists for three providers and picks a list by provider id. Each fixed list is
 * a function-local static, made on the first call and handed out by reference from then on; the
 * lookup returns by value, which for a QList shares the data until one side changes it. The caller
 * passes in the ollama list, so that one can change between calls.
 */
#include "models/ProviderModelLists.h"

namespace {
// Marks the entry as a language model whatever its id, so it suits chat models only.
ModelID chat(const char* id, const char* name)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), ModelType::language};
}
} // namespace

const QList<ModelID>& openAIModelIDs()
{
    static const QList<ModelID> list{ModelID::gpt4oMini(), ModelID::gpt4o(), ModelID::gpt4TurboPreview(),
                                     chat("gpt-3.5-turbo", "GPT-3.5 Turbo"), ModelID::whisper1()};
    return list;
}

const QList<ModelID>& anthropicModelIDs()
{
    static const QList<ModelID> list{
        chat("claude-3-5-sonnet-20240620", "Claude 3.5 Sonnet"),
        chat("claude-3-opus-20240229", "Claude 3 Opus"),
        chat("claude-3-sonnet-20240229", "Claude 3 Sonnet"),
        chat("claude-3-haiku-20240307", "Claude 3 Haiku"),
        chat("claude-2.1", "Claude 2.1"),
        chat("claude-2.0", "Claude 2.0"),
        chat("claude-instant-1.2", "Claude Instant 1.2"),
    };
    return list;
}

const QList<ModelID>& groqModelIDs()
{
    static const QList<ModelID> list{
        chat("llama3-8b-8192", "Llama 3 8b"),
        chat("llama3-70b-8192", "Llama 3 70b"),
        chat("gemma-7b-it", "Gemma 7b"),
        chat("gemma2-9b-it", "Gemma 9b"),
        chat("mixtral-8x7b-32768", "Mixtral 8x7b"),
        chat("llama-3.2-1b-preview", "Llama 3.2 1b"),
        chat("llama-3.2-3b-preview", "Llama 3.2 3b"),
        chat("llama-3.2-11b-text-preview", "Llama 3.2 11b"),
        chat("llama-3.2-90b-text-preview", "Llama 3.2 90b"),
        ModelID::whisperLargeV3(),
    };
    return list;
}

QList<ModelID> providerModels(const QString& providerID, const QList<ModelID>& ollamaModels)
{
    // Ids are compared whole and with case; one that matches no provider gives an empty list, not
    // an error.
    if (providerID == ModelProvider::openai().id)
        return openAIModelIDs();
    if (providerID == ModelProvider::anthropic().id)
        return anthropicModelIDs();
    if (providerID == ModelProvider::groq().id)
        return groqModelIDs();
    if (providerID == ModelProvider::ollama().id)
        return ollamaModels;
    return {};
}
