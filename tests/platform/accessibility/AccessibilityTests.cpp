/*
 * Checks the handle to an accessible element against a fake whose answers each test sets, then the
 * mapping of AT-SPI roles and D-Bus error texts to the names and errors used here. A question put
 * to a handle gives either a value or an AtspiError, so the tests read .value() or .error()
 * according to what they have set up. The mapping functions are called with plain values and need
 * no element.
 */
#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiRoles.h"
#include "platform/accessibility/FakeAccessibility.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

namespace {

using Q = FakeAccessible::Question;

std::shared_ptr<FakeAccessible> element(const QString& role, QRectF frame = {10, 20, 100, 30})
{
    return FakeAccessible::make(role, frame);
}

TEST(AccessibleElementTest, NullHandlesAndErrors)
{
    const AccessibleElement none;
    EXPECT_EQ(none.role().error(), AtspiError::defunct);
    EXPECT_EQ(none.children().error(), AtspiError::defunct);
    EXPECT_EQ(none.debugText(), "<nil>");
    EXPECT_TRUE(none == AccessibleElement());

    auto n = element("AXButton");
    EXPECT_EQ(n->handle(), n->handle());
    // Equality follows the element, not its contents: the second button has the same role and
    // frame and still differs.
    EXPECT_FALSE(n->handle() == element("AXButton")->handle());
    EXPECT_EQ(n->handle().text().error(), AtspiError::unsupported); // no text interface
    n->fail(Q::name, AtspiError::timedOut);
    EXPECT_EQ(n->handle().name().error(), AtspiError::timedOut);
    // Setting the name also ends the failure set for that question above, so the next read
    // answers.
    n->setName("Save");
    EXPECT_EQ(n->handle().name().value(), "Save");
    n->failAll(AtspiError::defunct);
    EXPECT_EQ(n->handle().extents().error(), AtspiError::defunct);
    // The name was asked twice, once failing and once answering: failed questions count, and the
    // one for extents is kept apart.
    EXPECT_EQ(n->requestCount(Q::name), 2);
}

TEST(AtspiMappingTest, RolesAndErrors)
{
    // The first flag turns a text from AXTextField into AXTextArea. The second turns a combo box
    // from AXPopUpButton into AXComboBox. The last fact names the landmark, so "main" gives
    // AXLandmarkMain.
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
        const RoleName name = roleNameForAtspi(c.facts);
        EXPECT_EQ(name.role, c.role) << c.facts.role;
        EXPECT_EQ(name.subrole, c.subrole) << c.facts.role;
    }
    EXPECT_TRUE(isProtectedAtspiRole(ATSPI_ROLE_PASSWORD_TEXT));
    EXPECT_TRUE(atspiRolesOfKind(ControlKind::textField).contains(ATSPI_ROLE_PASSWORD_TEXT));
    EXPECT_EQ(atspiErrorForDBusMessage("No such interface 'org.a11y.atspi.Text' at object path '/x'"),
              AtspiError::unsupported);
    EXPECT_EQ(atspiErrorForDBusMessage("Did not receive a reply. Possible causes include: timeout"),
              AtspiError::timedOut);
    EXPECT_EQ(atspiErrorForDBusMessage("The name :1.42 was not provided by any .service files"), AtspiError::defunct);
    // A text of no known form still gives an error, the general one.
    EXPECT_EQ(atspiErrorForDBusMessage("something else"), AtspiError::failed);
}

} // namespace
