/*
 * Checks how one platform element becomes a UIElement record, and what that record then says of
 * itself. A test gives a FakeAccessible its role, texts, states and failures, reads it with
 * createBasic() or createFull(), and compares the fields or the rendered text. The fake has to be
 * set up before the read, because the record keeps what was read until loadTextAttributes() asks
 * again. Some failed requests leave no record at all, others only a field without a value, and the
 * tests hold the two apart.
 */
#include "context/UIElement.h"
#include "platform/accessibility/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace {

using Q = FakeAccessible::Question;

// The default frame is the one CreationNeedsRoleAndExtents expects back from frame().
std::shared_ptr<FakeAccessible> element(const QString& role, QRectF frame = {10, 20, 100, 30})
{
    return FakeAccessible::make(role, frame);
}

// Without extents neither way of reading gives a record. Otherwise createBasic() leaves the texts
// unread, so its title has no value even though the element has a name, and a failing name request
// cannot spoil it.
TEST(UIElementTest, CreationNeedsRoleAndExtents)
{
    auto n = element("AXButton");
    n->fail(Q::extents, AtspiError::unsupported);
    EXPECT_EQ(UIElement::createFull(n->handle()), nullptr);
    EXPECT_EQ(UIElement::createBasic(n->handle()), nullptr);

    auto ok = element("AXButton");
    ok->setName("Save").setActions({"click"}).addState(AccessibleState::sensitive);
    auto full = UIElement::createFull(ok->handle());
    auto basic = UIElement::createBasic(ok->handle());
    ASSERT_TRUE(full && basic);
    EXPECT_EQ(full->title, "Save");
    EXPECT_EQ(full->enabled, true);
    EXPECT_EQ(full->frame(), QRectF(10, 20, 100, 30));
    EXPECT_FALSE(basic->title.has_value());
    // Equality is about the record, not its content or the element behind it, so reading an
    // element again never gives an equal one.
    EXPECT_FALSE(*full == *basic); // two reads of one element are two records
    EXPECT_TRUE(*full == *full);
    EXPECT_EQ(full->id.size(), 36);
    EXPECT_EQ(full->id, full->id.toUpper());

    // An element that cannot answer gives no record, rather than one without texts.
    auto gone = element("AXButton");
    gone->fail(Q::name, AtspiError::defunct);
    EXPECT_EQ(UIElement::createFull(gone->handle()), nullptr);
    EXPECT_NE(UIElement::createBasic(gone->handle()), nullptr);
}

// The text interface supplies the value and the name supplies the title, except for a static text
// without that interface, whose name moves over to the value and leaves the title unset.
TEST(UIElementTest, TextValues)
{
    auto field = element("AXTextField");
    field->setText("draft").setName("Subject");
    auto e = UIElement::createFull(field->handle());
    EXPECT_EQ(e->value, "draft");
    EXPECT_EQ(e->title, "Subject");

    auto label = element("AXStaticText");
    label->setName("Hello"); // no text interface: the name is the value, and no title
    e = UIElement::createFull(label->handle());
    EXPECT_EQ(e->value, "Hello");
    EXPECT_FALSE(e->title.has_value());

    auto slider = element("AXSlider");
    slider->setName("Volume").setText("50");
    EXPECT_FALSE(UIElement::createFull(slider->handle())->value.has_value()); // not a text role

    // A missing value alone would also fit a text that was read and then thrown away. The request
    // count rules that out.
    auto secret = element("AXTextField");
    secret->setRole("AXTextField", "AXSecureTextField").setText("hunter2");
    e = UIElement::createFull(secret->handle());
    EXPECT_FALSE(e->value.has_value());
    EXPECT_TRUE(e->isPassword());
    EXPECT_EQ(secret->requestCount(Q::text), 0); // never even asked

    auto placeholder = element("AXTextField");
    // The placeholder comes from an object attribute, and is read here beside a text that is
    // empty.
    placeholder->setText("").setObjectAttribute("placeholder-text", "Message");
    EXPECT_EQ(UIElement::createFull(placeholder->handle())->placeholderValue, "Message");
}

// An attribute is written whenever its field has a value, even an empty one, and left out when it
// has none. The failed actions request therefore costs only the actions, not the record.
TEST(UIElementTest, XmlRendering)
{
    auto slider = element("AXSlider", {1, 2.5, 30, 4});
    slider->setName("").fail(Q::actions, AtspiError::unsupported);
    auto e = UIElement::createFull(slider->handle());
    ASSERT_TRUE(e);
    const XmlElement xml = e->xmlElement();
    EXPECT_FALSE(xml.hasAttribute("value")); // a slider has no text value
    EXPECT_TRUE(xml.hasAttribute("title")); // an empty title is still present
    EXPECT_EQ(xml.attribute("enabled"), "false");
    EXPECT_EQ(xml.attribute("x"), "1.0");
    EXPECT_EQ(xml.attribute("y"), "2.5");
    // The record was never added to a tree, so there is nothing to clip it against.
    EXPECT_EQ(xml.attribute("clippedFrame"), "nil");
    EXPECT_FALSE(xml.hasAttribute("actions")); // the actions request failed
    EXPECT_TRUE(e->debugDescription().endsWith("actions=<nil>"));
    QStringList order;
    for (const auto& [k, v] : xml.attributes)
        order << k;
    // The whole list is compared, so adding an attribute or moving one fails here.
    EXPECT_EQ(order, (QStringList{"id", "role", "title", "enabled", "x", "y", "width", "height", "clippedFrame"}));
}

// Empty texts count as missing here, whereas the XML keeps an empty title. The second read finds
// the changed fake and puts the placeholder before the value.
TEST(UIElementTest, ShortDescriptionLeavesOutEmptyTexts)
{
    auto field = element("AXTextField");
    field->setName("").setText("");
    EXPECT_EQ(UIElement::createFull(field->handle())->shortDescription(), ", role=AXTextField");
    field->setText("draft").setObjectAttribute("placeholder-text", "Message");
    EXPECT_EQ(UIElement::createFull(field->handle())->shortDescription(),
              ", role=AXTextField, placeholderValue=Message, value=draft");
}

// Text fields, text areas and combo boxes qualify by role alone, but a combo box is no text input.
// An image qualifies only once it is enabled, and a click action does not help a group. For an
// unfamiliar role the actions decide: "increment" is enough, while "showMenu", "scroll to" and
// "(null) action" are not.
TEST(UIElementTest, RoleQuestions)
{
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
        {"AXGroup", QStringList{"click"}, std::nullopt, false, false},
        {"AXImage", std::nullopt, std::nullopt, false, false},
        {"AXImage", std::nullopt, true, true, false},
        {"AXCustom", QStringList{"showMenu", "scroll to"}, std::nullopt, false, false},
        {"AXCustom", QStringList{"showMenu", "increment"}, std::nullopt, true, false},
        {"AXCustom", QStringList{"(null) action"}, std::nullopt, false, false},
        {"AXCustom", std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // Made directly, without a platform element, so the answers can come only from the role
        // and the two fields set below.
        UIElement e({}, "ID", c.role, {});
        e.enabled = c.enabled;
        e.actions = c.actions;
        EXPECT_EQ(e.isContentOrControl(), c.contentOrControl) << c.role;
        EXPECT_EQ(e.isTextInput(), c.textInput) << c.role;
    }
}

// A reload that fails clears the value instead of keeping "Hello", so a record does not go on
// showing the text of an element that is gone.
TEST(UIElementTest, TextAttributesAreReloadedOrCleared)
{
    auto n = element("AXStaticText");
    auto e = UIElement::createBasic(n->handle());
    n->setText("Hello");
    e->loadTextAttributes();
    EXPECT_EQ(e->value, "Hello");
    n->failAll(AtspiError::defunct);
    e->loadTextAttributes();
    EXPECT_FALSE(e->value.has_value());
}

// Writes the fewest digits that read back as the same double, and gives a whole number ".0", so 12
// becomes "12.0". Very large numbers take an exponent and no ".0".
TEST(XmlNumberTest, ShortestRoundTrip)
{
    EXPECT_EQ(formatNumber(12), "12.0");
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(-3.25), "-3.25");
    EXPECT_EQ(formatNumber(1e300), "1e+300");
}

} // namespace
