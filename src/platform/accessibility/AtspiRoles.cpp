/*
 * Translates between AT-SPI roles and states and the AX-style names and enums used by callers. A
 * role arriving from the bus goes through roleNameForAtspi, which first settles the cases that
 * depend on more than the role number, then falls back to a hash index built once over a constant
 * table. The remaining functions answer fixed questions: which role is protected, which roles
 * belong to a control kind, and which states are paired with which enum value. Nothing here
 * changes after the index is built, so calls can come in any order.
 */
#include "platform/accessibility/AtspiRoles.h"

#include <atspi/atspi-constants.h>

#include <QHash>

namespace {

// One line of the table. The strings are literals with static lifetime, so rows can be shared by
// pointer and are turned into QString only when a name is returned.
struct Row {
    AtspiRole role;
    const char* axRole;
    const char* subrole;
};

// One table for every AT-SPI role the code tells apart; anything else is AXUnknown.
constexpr Row roleTable[] = {
    {ATSPI_ROLE_APPLICATION, "AXApplication", ""},
    {ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_ALERT, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton", ""},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox", "AXToggle"},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton", ""},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox", ""},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", ""},
    {ATSPI_ROLE_PAGE_TAB, "AXRadioButton", "AXTabButton"},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", ""},
    {ATSPI_ROLE_COMBO_BOX, "AXPopUpButton", ""},
    {ATSPI_ROLE_LABEL, "AXStaticText", ""},
    {ATSPI_ROLE_STATIC, "AXStaticText", ""},
    {ATSPI_ROLE_CAPTION, "AXStaticText", ""},
    {ATSPI_ROLE_ACCELERATOR_LABEL, "AXStaticText", ""},
    {ATSPI_ROLE_LINK, "AXLink", ""},
    {ATSPI_ROLE_IMAGE, "AXImage", ""},
    {ATSPI_ROLE_ICON, "AXImage", ""},
    {ATSPI_ROLE_ANIMATION, "AXImage", ""},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar", ""},
    {ATSPI_ROLE_MENU, "AXMenu", ""},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu", ""},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar", ""},
    {ATSPI_ROLE_STATUS_BAR, "AXGroup", ""},
    {ATSPI_ROLE_LIST, "AXList", ""},
    {ATSPI_ROLE_LIST_BOX, "AXList", ""},
    {ATSPI_ROLE_LIST_ITEM, "AXRow", ""},
    {ATSPI_ROLE_TABLE, "AXTable", ""},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline", ""},
    {ATSPI_ROLE_TREE, "AXOutline", ""},
    {ATSPI_ROLE_TREE_ITEM, "AXRow", "AXOutlineRow"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow", ""},
    {ATSPI_ROLE_TABLE_CELL, "AXCell", ""},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXButton", "AXSortButton"},
    {ATSPI_ROLE_COLUMN_HEADER, "AXButton", "AXSortButton"},
    {ATSPI_ROLE_TABLE_ROW_HEADER, "AXCell", ""},
    {ATSPI_ROLE_ROW_HEADER, "AXCell", ""},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", ""},
    {ATSPI_ROLE_VIEWPORT, "AXScrollArea", ""},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", ""},
    {ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup", ""},
    {ATSPI_ROLE_SEPARATOR, "AXSplitter", ""},
    {ATSPI_ROLE_SLIDER, "AXSlider", ""},
    {ATSPI_ROLE_DIAL, "AXSlider", ""},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", ""},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", ""},
    {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator", ""},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea", ""},
    {ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea", ""},
    {ATSPI_ROLE_HEADING, "AXHeading", ""},
    {ATSPI_ROLE_ARTICLE, "AXGroup", "AXDocumentArticle"},
    {ATSPI_ROLE_PANEL, "AXGroup", ""},
    {ATSPI_ROLE_FILLER, "AXGroup", ""},
    {ATSPI_ROLE_SECTION, "AXGroup", ""},
    {ATSPI_ROLE_FORM, "AXGroup", ""},
    {ATSPI_ROLE_GROUPING, "AXGroup", ""},
    {ATSPI_ROLE_PARAGRAPH, "AXGroup", ""},
    {ATSPI_ROLE_BLOCK_QUOTE, "AXGroup", ""},
    {ATSPI_ROLE_CANVAS, "AXGroup", ""},
    {ATSPI_ROLE_DRAWING_AREA, "AXGroup", ""},
    {ATSPI_ROLE_ROOT_PANE, "AXGroup", ""},
    {ATSPI_ROLE_LAYERED_PANE, "AXGroup", ""},
    {ATSPI_ROLE_INTERNAL_FRAME, "AXGroup", ""},
    {ATSPI_ROLE_HEADER, "AXGroup", ""},
    {ATSPI_ROLE_FOOTER, "AXGroup", ""},
    {ATSPI_ROLE_LANDMARK, "AXGroup", ""},
    {ATSPI_ROLE_TOOL_TIP, "AXHelpTag", ""},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField"},
    {ATSPI_ROLE_TERMINAL, "AXTextArea", ""},
    {ATSPI_ROLE_DOCUMENT_TEXT, "AXTextArea", ""},
};

// Gives constant-time lookup from role number to table row. The hash stores pointers into
// roleTable, which is valid because the table lives as long as the program; a table with a shorter
// lifetime would leave them dangling.
const QHash<int, const Row*>& roleIndex()
{
    // Initialised on the first call, and C++ guarantees that this happens once even when several
    // threads arrive together. Afterwards the hash is only read.
    static const QHash<int, const Row*> index = [] {
        QHash<int, const Row*> h;
        // Iterating by reference matters: a copy of the row would give the hash the address of a
        // loop variable. If two rows had the same role, the later one would replace the earlier.
        for (const auto& row : roleTable)
            h.insert(int(row.role), &row);
        return h;
    }();
    return index;
}

} // namespace

// Picks the name in a fixed order: text inputs, editable combo boxes, web landmarks, then the
// table. The first match wins, so xmlRoles has no effect on a text input or an editable combo box.
RoleName roleNameForAtspi(const AtspiRoleFacts& facts)
{
    // Text inputs: one line is a field, several lines an area.
    if (facts.role == ATSPI_ROLE_TEXT || facts.role == ATSPI_ROLE_ENTRY || facts.role == ATSPI_ROLE_EDITBAR) {
        // Only ATSPI_ROLE_TEXT looks at the flags. Multi-line wins over editable, so a read-only
        // multi-line text is still AXTextArea, while a read-only single-line one becomes
        // AXStaticText.
        if (facts.role == ATSPI_ROLE_TEXT && facts.multiLine)
            return {QStringLiteral("AXTextArea"), QString()};
        if (facts.role == ATSPI_ROLE_TEXT && !facts.editable && !facts.multiLine)
            return {QStringLiteral("AXStaticText"), QString()};
        // Reached by editable single-line text, and by ENTRY and EDITBAR whatever their flags are.
        return {QStringLiteral("AXTextField"), QString()};
    }
    // Has to come before the table, whose row for the same role gives AXPopUpButton. Only a combo
    // box that can be typed into becomes AXComboBox.
    if (facts.role == ATSPI_ROLE_COMBO_BOX && facts.editable)
        return {QStringLiteral("AXComboBox"), QString()};
    // Any role with a non-empty xmlRoles enters here, so a PANEL marked "main" becomes AXGroup
    // with AXLandmarkMain. The whole string is compared: "main navigation" matches none of the
    // three and falls through to the table, as does a LANDMARK with another value.
    if (facts.role == ATSPI_ROLE_LANDMARK || !facts.xmlRoles.isEmpty()) {
        const QString x = facts.xmlRoles;
        if (x == QLatin1String("main"))
            return {QStringLiteral("AXGroup"), QStringLiteral("AXLandmarkMain")};
        if (x == QLatin1String("navigation"))
            return {QStringLiteral("AXGroup"), QStringLiteral("AXLandmarkNavigation")};
        if (x == QLatin1String("complementary"))
            return {QStringLiteral("AXGroup"), QStringLiteral("AXLandmarkComplementary")};
    }
    // QHash::value returns a null pointer for a role without a row, which leads to the AXUnknown
    // return below.
    if (const Row* row = roleIndex().value(facts.role))
        return {QString::fromLatin1(row->axRole), QString::fromLatin1(row->subrole)};
    return {QStringLiteral("AXUnknown"), QString()};
}

// Tests the raw role, so a caller can decide before asking for any text. The table gives this same
// role the AXSecureTextField subrole; a further protected role would need both places changed.
bool isProtectedAtspiRole(int role)
{
    return role == ATSPI_ROLE_PASSWORD_TEXT;
}

// Groups by AT-SPI role alone and is not the inverse of roleNameForAtspi. TOGGLE_BUTTON is listed
// under button although its name is AXCheckBox, and a TEXT element listed under textField may be
// named AXTextArea or AXStaticText, depending on its flags.
QList<int> atspiRolesOfKind(ControlKind kind)
{
    // Without a default label, compilers that check enum switches can point out a kind that has no
    // case. A value outside the cases gets the empty list below.
    switch (kind) {
    case ControlKind::button: return {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_PUSH_BUTTON_MENU};
    case ControlKind::checkBox: return {ATSPI_ROLE_CHECK_BOX};
    case ControlKind::radioButton: return {ATSPI_ROLE_RADIO_BUTTON};
    case ControlKind::comboBox: return {ATSPI_ROLE_COMBO_BOX};
    case ControlKind::slider: return {ATSPI_ROLE_SLIDER};
    case ControlKind::spinButton: return {ATSPI_ROLE_SPIN_BUTTON};
    case ControlKind::image: return {ATSPI_ROLE_IMAGE};
    case ControlKind::link: return {ATSPI_ROLE_LINK};
    case ControlKind::textField: return {ATSPI_ROLE_ENTRY, ATSPI_ROLE_TEXT, ATSPI_ROLE_PASSWORD_TEXT};
    case ControlKind::document: return {ATSPI_ROLE_DOCUMENT_WEB, ATSPI_ROLE_DOCUMENT_FRAME};
    case ControlKind::documentText:
        return {ATSPI_ROLE_HEADING, ATSPI_ROLE_PARAGRAPH, ATSPI_ROLE_STATIC, ATSPI_ROLE_LABEL};
    }
    return {};
}

// The pairs are needed because the two sides number states differently: AT-SPI values are
// positions in a state set, while AccessibleState values serve as bit masks, so neither can be
// cast to the other.
QList<std::pair<int, AccessibleState>> atspiStatesAskedAbout()
{
    return {
        {ATSPI_STATE_ACTIVE, AccessibleState::active},        {ATSPI_STATE_CHECKED, AccessibleState::checked},
        {ATSPI_STATE_EDITABLE, AccessibleState::editable},    {ATSPI_STATE_ENABLED, AccessibleState::enabled},
        {ATSPI_STATE_FOCUSABLE, AccessibleState::focusable},  {ATSPI_STATE_FOCUSED, AccessibleState::focused},
        {ATSPI_STATE_MULTI_LINE, AccessibleState::multiLine}, {ATSPI_STATE_SENSITIVE, AccessibleState::sensitive},
        {ATSPI_STATE_SHOWING, AccessibleState::showing},      {ATSPI_STATE_VISIBLE, AccessibleState::visible},
    };
}
