/*
 * Maps a model's download progress and identity to what its card shows and what a click on it
 * does. The progress number is first reduced to one of three states, and both the symbol and the
 * click action are chosen from that state, so the picture matches the effect. The functions keep
 * no state; the only outside effect is a click starting or cancelling a download through the
 * manager.
 */
#include "ui/models/ModelCards.h"

#include "models/DownloadProgress.h"
#include "models/ModelManager.h"

ModelCards::DownloadState ModelCards::downloadState(double p)
{
    // Completion is tested first, and a value that neither test accepts counts as not downloaded.
    if (downloadprogress::isDownloaded(p))
        return DownloadState::Downloaded;
    if (downloadprogress::isDownloading(p))
        return DownloadState::Downloading;
    return DownloadState::NotDownloaded;
}

ModelCards::ClickAction ModelCards::clickAction(double p)
{
    switch (downloadState(p)) {
    case DownloadState::NotDownloaded: return ClickAction::Download;
    case DownloadState::Downloading: return ClickAction::Cancel;
    case DownloadState::Downloaded: return ClickAction::ConfirmDelete;
    }
    // Reached only by a value outside the enumerators; the switch covers each named state.
    return ClickAction::Download;
}

QString ModelCards::symbolName(double p)
{
    switch (downloadState(p)) {
    case DownloadState::NotDownloaded: return QStringLiteral("arrow.down.circle.fill");
    case DownloadState::Downloading: return QStringLiteral("stop.circle");
    case DownloadState::Downloaded: return QStringLiteral("minus.circle");
    }
    return {};
}

ModelCards::ClickAction ModelCards::click(ModelManager* manager, const QString& modelId, double p)
{
    const ClickAction action = clickAction(p);
    // Without a manager the caller still learns which action applies, but nothing is started or
    // cancelled.
    if (!manager)
        return action;
    if (action == ClickAction::Download)
        manager->download(modelId);
    else if (action == ClickAction::Cancel)
        manager->cancelDownload(modelId);
    // ConfirmDelete is only reported: nothing is deleted here, so the caller has to ask the user
    // and do the deletion.
    return action;
}

QString ModelCards::secondLine(const QString& modelId, bool isEnglishOnly)
{
    // Tested before the language flag, so a distil model that is also English-only reads "Lite".
    // The match is case-sensitive.
    if (modelId.contains(QLatin1String("distil")))
        return QStringLiteral("Lite");
    if (isEnglishOnly)
        return QStringLiteral("English");
    return {};
}

QString ModelCards::secondLineInfo(const QString& modelId, bool isEnglishOnly)
{
    // Same tests in the same order as secondLine(); change both together, or the explanation will
    // not fit the label.
    if (modelId.contains(QLatin1String("distil")))
        return QStringLiteral(
            "This model has been optimized for speed and size. It only supports English at the moment.\n\n"
            "Notice that is its faster and smaller, but takes a hit on accuracy.\n\n"
            "These are the Distil models from the Hugging Face team.");
    if (isEnglishOnly)
        return QStringLiteral("This model can only be used when the selected language is English.\n\n"
                              "Note that it will be more accurate when used with English than the Multilanguage model");
    return {};
}

QString ModelCards::imageName(const QString& formatId)
{
    if (formatId == QLatin1String("openai"))
        return QStringLiteral("ProviderLogoOpenAI");
    if (formatId == QLatin1String("anthropic"))
        return QStringLiteral("ProviderLogoAnthropic");
    if (formatId == QLatin1String("groq"))
        return QStringLiteral("ProviderLogoGroq");
    if (formatId == QLatin1String("deepgram"))
        return QStringLiteral("ProviderLogoDeepgram");
    if (formatId == QLatin1String("ollama"))
        return QStringLiteral("ProviderLogoOllama");
    // Also the answer for an empty id or one in other letter case, such as "OpenAI", since the
    // comparisons are exact.
    return QStringLiteral("ProviderLogoSayloft");
}

double ModelCards::ratingFillWidth(int value)
{
    // Three units per rating point, so 4 gives 12.0. The value is not limited here; the caller
    // keeps it in range.
    return value * 3.0;
}

QString ModelCards::deleteMessage(const QString& modelName)
{
    return QStringLiteral("This will permanently delete the ") + modelName + QStringLiteral(" model file");
}
