/*
 * Checks the typed accessibility reads, the mapping of AT-SPI roles and D-Bus messages to AX names
 * and errors, and the UIElement records built from such reads. The element tests use scripted
 * FakeAXNode objects: a test sets attributes or failures on a node, then passes the node's handle
 * to the ax functions or to UIElement, which read back through it. A record keeps what it read at
 * that moment, so the order of set, fail and read calls in a test matters. The role mapping and
 * the role questions run down tables of cases and need no node.
 */
#include "context/UIElement.h"
#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiRoles.h"
#include "platform/accessibility/FakeAccessibility.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

namespace {

// Gives the node a role, a position and a size, the three things a UIElement cannot be created
// without. Other attributes stay unset and read as errors, so a test sets just those it is about.
std::shared_ptr<FakeAXNode> element(const QString& role, CGRect frame = {10, 20, 100, 30})
{
    auto n = FakeAXNode::make(role);
    n->setBasics(role, frame);
    return n;
}

TEST(AXAccessTest, TypedReadsFailuresAndMismatches)
{
    auto n = element("AXSlider");
    n->set(AXName::value, 0.5);
    // The title was never set, so the read fails with -25205, the code of attributeUnsupported.
    // The shorter attribute() call folds that failure into an empty optional, and the reason is
    // lost.
    const auto unsupported = ax::attributeResult<QString>(n->handle(), AXName::title);
    ASSERT_TRUE(unsupported.failed());
    EXPECT_EQ(unsupported.error(), AXError(-25205));
    EXPECT_FALSE(ax::attribute<QString>(n->handle(), AXName::title).has_value());

    // A read has three outcomes: failed, succeeded with a value, and succeeded with an empty
    // optional because the type differs. Code that checks failed() alone must still check the
    // optional before using it.
    const auto mismatch = ax::attributeResult<QString>(n->handle(), AXName::value);
    EXPECT_FALSE(mismatch.failed()); // a number where text is wanted is no failure
    EXPECT_FALSE(mismatch.value().has_value());
    EXPECT_EQ(ax::attribute<double>(n->handle(), AXName::value), 0.5);
}

TEST(AXAccessTest, BatchedReadHasOneEntryPerName)
{
    auto n = element("AXGroup");
    // Only role, position and size are set on the node. The other nine names are there to show
    // what an unanswered attribute looks like in a batch.
    const QStringList names{AXName::role, AXName::position, AXName::size, AXName::subrole, AXName::title,
                            AXName::value, AXName::description, AXName::help, AXName::placeholderValue,
                            AXName::enabled, AXName::activationPoint, AXName::identifier};
    const auto values = ax::multipleAttributes(n->handle(), names);
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 12u);
    EXPECT_EQ(axCast<QString>((*values)[0]), "AXGroup");
    EXPECT_TRUE((*values)[1].is<CGPoint>());
    EXPECT_TRUE((*values)[2].is<CGSize>());
    // A missing attribute keeps its slot as an AXError value. If it were dropped, later values
    // would move up and no longer match the index of their name.
    for (size_t i = 3; i < 12; ++i)
        EXPECT_TRUE((*values)[i].is<AXError>()) << i;

    // When the request as a whole fails there is no list at all, rather than twelve error entries.
    n->failAll(AXError::cannotComplete);
    EXPECT_FALSE(ax::multipleAttributes(n->handle(), names).has_value());
}

TEST(AXAccessTest, NameListsSlicesAndErrors)
{
    auto n = element("AXGroup");
    // One number among the names makes the whole list unusable; the valid "AXRole" entry is not
    // returned on its own.
    n->setAttributeNameEntries({AXValue("AXRole"), AXValue(qint64(3))});
    EXPECT_FALSE(ax::attributeNames(n->handle()).has_value()); // one entry is no text

    std::vector<AXUIElement> kids{element("AXButton")->handle(), element("AXButton")->handle(), element("AXButton")->handle()};
    n->setChildren(kids);
    // The last argument is an upper limit, not a promise: asking for 1000 of three children gives
    // three, and asking for 2 below gives two.
    const auto slice = ax::attributeValuesResult(n->handle(), AXName::children, 1000);
    ASSERT_FALSE(slice.failed());
    EXPECT_EQ(slice.value()->size(), 3u);
    EXPECT_EQ(ax::attributeValueCount(n->handle(), AXName::children), 3);
    EXPECT_EQ(ax::attributeValues(n->handle(), AXName::children, 2)->size(), 2u);

    const AXError e(-25205);
    EXPECT_EQ(AXError::domain(), "ApplicationServices.AXError");
    EXPECT_EQ(e.code(), -25205);
    EXPECT_EQ(e, AXError(AXError::attributeUnsupported));
    EXPECT_EQ(qHash(e), qHash(AXError(-25205)));
}

TEST(AtspiMappingTest, RolesAndErrors)
{
    // The first flag turns ATSPI_ROLE_TEXT from AXTextField into AXTextArea, and the second turns
    // a combo box from AXPopUpButton into AXComboBox. The string matters for the landmark row,
    // where "main" gives AXLandmarkMain. An empty subrole in the table also matches a null
    // QString, since Qt compares the two as equal.
    struct Case {
        AtspiRoleFacts facts;
        const char* role;
        const char* subrole;
    } cases[] = {
        {{ATSPI_ROLE_TEXT, false, true, {}}, "AXTextField", ""},
        {{ATSPI_ROLE_TEXT, true, true, {}}, "AXTextArea", ""},
        {{ATSPI_ROLE_ENTRY, false, true, {}}, "AXTextField", ""},
        {{ATSPI_ROLE_PASSWORD_TEXT, false, true, {}}, "AXTextField", "AXSecureTextField"},
        {{ATSPI_ROLE_PUSH_BUTTON, false, false, {}}, "AXButton", ""},
        {{ATSPI_ROLE_DOCUMENT_WEB, false, false, {}}, "AXWebArea", ""},
        {{ATSPI_ROLE_LABEL, false, false, {}}, "AXStaticText", ""},
        {{ATSPI_ROLE_FRAME, false, false, {}}, "AXWindow", "AXStandardWindow"},
        {{ATSPI_ROLE_LANDMARK, false, false, "main"}, "AXGroup", "AXLandmarkMain"},
        {{ATSPI_ROLE_COMBO_BOX, false, true, {}}, "AXComboBox", ""},
        {{ATSPI_ROLE_COMBO_BOX, false, false, {}}, "AXPopUpButton", ""},
        {{ATSPI_ROLE_REDUNDANT_OBJECT, false, false, {}}, "AXUnknown", ""},
    };
    for (const auto& c : cases) {
        const AXRoleName name = axRoleForAtspi(c.facts);
        EXPECT_EQ(name.role, c.role) << c.facts.role;
        EXPECT_EQ(name.subrole, c.subrole) << c.facts.role;
    }
    EXPECT_TRUE(isProtectedAtspiRole(ATSPI_ROLE_PASSWORD_TEXT));
    // The error is chosen from the wording of the message: a missing interface, a missing reply
    // and a vanished bus name each have their own code, and unknown wording falls back to -25200.
    EXPECT_EQ(axErrorForDBusMessage("No such interface 'org.a11y.atspi.Text' at object path '/x'"), AXError(-25205));
    EXPECT_EQ(axErrorForDBusMessage("Did not receive a reply. Possible causes include: timeout"), AXError(-25204));
    EXPECT_EQ(axErrorForDBusMessage("The name :1.42 was not provided by any .service files"), AXError(-25202));
    EXPECT_EQ(axErrorForDBusMessage("something else"), AXError(-25200));
}

// --- UIElement

TEST(UIElementTest, CreationNeedsRolePositionAndSize)
{
    auto n = element("AXButton");
    // Role and size still answer here, so a single failed geometry read is enough to refuse both
    // the full and the basic record.
    n->fail(AXName::position, AXError::attributeUnsupported);
    EXPECT_EQ(UIElement::createFull(n->handle()), nullptr);
    EXPECT_EQ(UIElement::createBasic(n->handle()), nullptr);

    auto ok = element("AXButton");
    ok->set(AXName::title, "Save").setActions({"AXPress"});
    // Both records come from the same node, but only the full one reads the title. Equality
    // compares records, not the element behind them.
    auto full = UIElement::createFull(ok->handle());
    auto basic = UIElement::createBasic(ok->handle());
    ASSERT_TRUE(full && basic);
    EXPECT_EQ(full->title, "Save");
    EXPECT_FALSE(basic->title.has_value());
    EXPECT_FALSE(*full == *basic); // two reads of one element are two records
    EXPECT_TRUE(*full == *full);
    // 36 is the length of a UUID without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(full->id.size(), 36);
    EXPECT_EQ(full->id, full->id.toUpper());
}

TEST(UIElementTest, XmlRendering)
{
    auto slider = element("AXSlider", {1, 2.5, 30, 4});
    // The numeric value, the empty title and the unset enabled and actions each take a different
    // path: left out, written empty, written as "false" and left out.
    slider->set(AXName::value, 3.0).set(AXName::title, "");
    auto e = UIElement::createFull(slider->handle());
    ASSERT_TRUE(e);
    const XmlElement xml = e->xmlElement();
    EXPECT_FALSE(xml.hasAttribute("value")); // a numeric value is no text
    EXPECT_TRUE(xml.hasAttribute("title"));  // an empty title is still present
    EXPECT_EQ(xml.attribute("enabled"), "false");
    EXPECT_EQ(xml.attribute("x"), "1.0");
    EXPECT_EQ(xml.attribute("y"), "2.5");
    EXPECT_EQ(xml.attribute("clippedFrame"), "nil");
    EXPECT_FALSE(xml.hasAttribute("actions")); // the actions request failed
    EXPECT_TRUE(e->debugDescription().endsWith("actions=<nil>"));
    // The attribute order is part of the output. A left-out attribute such as value leaves no gap
    // between its neighbours.
    QStringList order;
    for (const auto& [k, v] : xml.attributes)
        order << k;
    EXPECT_EQ(order, (QStringList{"id", "role", "title", "enabled", "x", "y", "width", "height", "clippedFrame"}));
}

TEST(UIElementTest, ShortDescriptionLeavesOutEmptyTexts)
{
    auto field = element("AXTextField");
    field->set(AXName::title, "");
    EXPECT_EQ(UIElement::createFull(field->handle())->shortDescription(), ", role=AXTextField");
    // The value is set before the placeholder, yet the placeholder comes first in the text: the
    // order is that of the description, not of the calls.
    field->set(AXName::value, "draft").set(AXName::placeholderValue, "Message");
    EXPECT_EQ(UIElement::createFull(field->handle())->shortDescription(),
              ", role=AXTextField, placeholderValue=Message, value=draft");
}

TEST(UIElementTest, RoleQuestions)
{
    // An image counts only once its enabled state is known. For the unknown role AXCustom the
    // actions decide: AXShowMenu with AXScrollToVisible is not enough, while AXIncrement is.
    // AXGroup stays out even with AXPress.
    struct Case {
        const char* role;
        std::optional<QStringList> actions;
        std::optional<bool> enabled;
        bool contentOrControl;
        bool textInput;
    } cases[] = {
        {"AXTextArea", std::nullopt, std::nullopt, true, true},
        {"AXTextField", std::nullopt, std::nullopt, true, true},
        {"AXComboBox", std::nullopt, std::nullopt, true, false},
        {"AXGroup", QStringList{"AXPress"}, std::nullopt, false, false},
        {"AXImage", std::nullopt, std::nullopt, false, false},
        {"AXImage", std::nullopt, true, true, false},
        {"AXCustom", QStringList{"AXShowMenu", "AXScrollToVisible"}, std::nullopt, false, false},
        {"AXCustom", QStringList{"AXShowMenu", "AXIncrement"}, std::nullopt, true, false},
        {"AXCustom", QStringList{"(null) action"}, std::nullopt, false, false},
        {"AXCustom", std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // The record is built straight from its fields with an empty handle, so the answers can
        // rest only on the role, enabled and actions of the case.
        UIElement e({}, "ID", c.role, std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, c.enabled, std::nullopt, std::nullopt, c.actions, std::nullopt);
        EXPECT_EQ(e.isContentOrControl(), c.contentOrControl) << c.role;
        EXPECT_EQ(e.isTextInput(), c.textInput) << c.role;
    }
}

TEST(UIElementTest, TextAttributesAreReloadedOrCleared)
{
    auto n = element("AXStaticText");
    auto e = UIElement::createBasic(n->handle());
    n->set(AXName::value, "Hello");
    e->loadTextAttributes();
    EXPECT_EQ(e->value, "Hello");
    // A failed reload has to clear the value. Keeping "Hello" would pass off old text as the
    // element's present content.
    n->failAll(AXError::invalidUIElement);
    e->loadTextAttributes();
    EXPECT_FALSE(e->value.has_value());
}

TEST(XmlNumberTest, ShortestRoundTrip)
{
    // Whole numbers keep a ".0", fractions use the fewest digits that read back as the same
    // double, and very large numbers switch to an exponent without ".0".
    EXPECT_EQ(formatNumber(12), "12.0");
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(-3.25), "-3.25");
    EXPECT_EQ(formatNumber(1e300), "1e+300");
}

} // namespace
