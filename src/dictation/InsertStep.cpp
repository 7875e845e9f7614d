#include "dictation/InsertStep.h"

#include "core/Logging.h"

#include <algorithm>

namespace {
QString normalised(const QString& text)
{
    return text.simplified();
}
} // namespace

bool InsertSteps::run(InsertionPort& insertion, const PasteSettings& paste, const QString& text,
                      InsertStep::Check check)
{
    // With an earlier restore still to come, what was saved then is the user's; what the
    // clipboard holds now is not.
    InsertStep* earlier = paste.restoreClipboard ? restoreToCome_.data() : nullptr;
    const bool takeOver = earlier && earlier->restore_ != InsertStep::Restore::none;
    if (paste.restoreClipboard && !takeOver)
        insertion.saveClipboard();
    if (!insertion.copyToClipboard(text)) {
        // The clipboard still holds the user's own content (or the earlier result, whose
        // restore still comes): a paste (typing falls back to one) would insert that, and
        // there is nothing to put back.
        qCWarning(lcDictation) << "The clipboard refused the result: nothing is inserted";
        return false;
    }
    if (takeOver)
        earlier->giveUpRestore();
    bool sent = true;
    if (paste.simulateKeypresses)
        insertion.typeText(text);
    else if (paste.autoPaste)
        insertion.simulatePaste();
    else
        sent = false;
    if (!sent)
        check.context = nullptr; // nothing to watch: the text is on the clipboard only
    if (!paste.restoreClipboard && !check.context)
        return true;
    auto* step = new InsertStep(insertion, paste, text, this, std::move(check));
    if (paste.restoreClipboard)
        restoreToCome_ = step;
    step->start(sent);
    return true;
}

InsertStep::InsertStep(InsertionPort& insertion, const PasteSettings& paste, const QString& text, QObject* owner,
                       Check check)
    : QObject(owner)
    , insertion_(insertion)
    , paste_(paste)
    , text_(text)
    , check_(std::move(check))
{
    restore_ = paste_.restoreClipboard ? Restore::toCome : Restore::none;
    fieldTimer_.setInterval(100);
    connect(&fieldTimer_, &QTimer::timeout, this, &InsertStep::checkField);
}

void InsertStep::start(bool sent)
{
    clock_.start();
    sent_ = sent;
    if (sent && insertion_.sentToTerminal()) {
        // A terminal exposes no field to read: its own paste keystroke is what lands there.
        QTimer::singleShot(0, this, [this] { seenToLand(true); });
        return;
    }
    if (watchesField())
        fieldTimer_.start();
    if (paste_.restoreClipboard) {
        insertion_.checkLanding(this, [this](InsertionPort::Target target) { targetTold(target); });
    }
    QTimer::singleShot(landingBudgetMs, this, [this] { budgetSpent(); });
}

void InsertStep::checkField()
{
    if (watchOver())
        return;
    ++ticks_;
    if (ticks_ > fieldCheckTickLimit)
        settle(); // the clipboard is decided on; the field is watched on, within the landing window
    // One read at a time: a program that answers slowly gets no queue of questions.
    if (readPending_)
        return;
    readPending_ = true;
    check_.context->readFocusedElement(this, [this](std::optional<FocusedElement> element) { fieldRead(element); });
}

void InsertStep::fieldRead(const std::optional<FocusedElement>& element)
{
    readPending_ = false;
    if (watchOver())
        return;
    bool changed = false;
    if (element && element->isTextInput) {
        if (check_.before && check_.before->value)
            changed = element->value != check_.before->value;
        else if (check_.before) // nothing with a value had the focus: a field shows text now
            changed = element->value && !element->value->isEmpty();
        else // the value before is unknown: the field must show the text
            changed = element->value && normalised(*element->value).contains(normalised(text_));
    }
    if (changed) {
        qCInfo(lcDictation).noquote() << QStringLiteral(
                                             "Detected input field value change, paste was successful, took %1s")
                                             .arg(double(float(std::max(ticks_, 1) * 0.1)));
        seenToLand(false);
        return;
    }
    settle();
}

void InsertStep::targetTold(InsertionPort::Target target)
{
    target_ = target;
    if (landing_ != Landing::watching)
        return;
    if (target == InsertionPort::Target::editableElement)
        restoreAfterDelay(); // a focused field took the text: the user's clipboard may come back
    settle();
}

void InsertStep::seenToLand(bool terminal)
{
    if (landing_ == Landing::landed)
        return;
    landing_ = Landing::landed;
    fieldTimer_.stop();
    if (terminal)
        qCInfo(lcDictation).noquote() << "The paste keystroke went to a terminal: the paste landed";
    restoreAfterDelay(); // unless the clipboard was decided on already
    if (check_.landed)
        check_.landed();
    finishIfIdle();
}

void InsertStep::settle()
{
    if (landing_ != Landing::watching)
        return;
    const bool fieldDone = !watchesField() || (ticks_ > fieldCheckTickLimit && !readPending_);
    const bool targetDone = !paste_.restoreClipboard || target_.has_value();
    if (fieldDone && targetDone)
        decide(Landing::decided);
}

void InsertStep::decide(Landing landing)
{
    landing_ = landing;
    if (restore_ == Restore::toCome) {
        const bool nowhere = target_ == InsertionPort::Target::nowhere;
        if (nowhere || !sent_) {
            qCInfo(lcDictation) << "No editable target could be confirmed: the result stays on the clipboard";
            restore_ = Restore::none;
            if (check_.leftOnClipboard)
                check_.leftOnClipboard();
        } else {
            // Neither the field nor the desktop tells where the text went: the user's
            // clipboard comes back, and the result stays in the history and in the window.
            qCInfo(lcDictation) << "Where the paste went cannot be told: the clipboard is restored";
            restoreAfterDelay();
        }
    }
    finishIfIdle();
}

void InsertStep::budgetSpent()
{
    if (landing_ == Landing::landed)
        return;
    fieldTimer_.stop();
    if (landing_ == Landing::watching)
        decide(Landing::unseen);
    landing_ = Landing::unseen;
    if (watchesField())
        qCInfo(lcDictation).noquote() << "The paste was not seen to land in a text field";
    finishIfIdle();
}

void InsertStep::restoreAfterDelay()
{
    if (restore_ != Restore::toCome)
        return;
    restore_ = Restore::scheduled;
    const qint64 delayMs = qint64(std::max(0.0, paste_.restoreClipboardDelaySeconds) * 1000);
    QTimer::singleShot(int(std::max<qint64>(0, delayMs - clock_.elapsed())), this, [this] {
        if (restore_ == Restore::scheduled) // not taken over by a later insertion
            insertion_.restoreClipboard();
        restore_ = Restore::none;
        finishIfIdle();
    });
}

void InsertStep::giveUpRestore()
{
    restore_ = Restore::none;
    finishIfIdle();
}

void InsertStep::finishIfIdle()
{
    // Once the clipboard is decided on and back, and the field is watched no more.
    if (landing_ != Landing::watching && restore_ == Restore::none && (watchOver() || !watchesField()))
        deleteLater();
}
