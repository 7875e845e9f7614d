/*
 * Converts Markdown to an HTML fragment by parsing it with cmark-gfm and walking the node tree
 * with a recursive renderer. Each call registers the extensions if needed, builds its own parser,
 * feeds it the whole text and frees the tree after rendering. The renderer returns strings upward,
 * so a parent wraps the finished markup of its children. Text reaches the output only through the
 * escaping helper, and raw HTML in the source is dropped.
 */
#include "ui/kit/HTMLConverter.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

void registerExtensionsOnce()
{
    static std::once_flag once;
    // The extension registry is global to the process, and lookups by name find nothing until it
    // is filled. call_once makes simultaneous first conversions wait for one registration.
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

void appendEscaped(std::string& out, const char* text)
{
    // cmark's getters may return null, which adds nothing here.
    if (!text)
        return;
    // One pass over the input, so the ampersand of an added reference is not escaped again: a<b
    // becomes a&lt;b. Bytes of multi-byte UTF-8 characters are all above the ASCII range and pass
    // through unchanged. Apostrophes stay as they are, so the result fits attributes in double
    // quotes.
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
}

bool isList(cmark_node* node)
{
    return cmark_node_get_type(node) == CMARK_NODE_LIST;
}

bool isInsideList(cmark_node* node)
{
    // Climbs to the root, so a paragraph in a quote inside a list item also counts as inside a
    // list.
    for (cmark_node* p = cmark_node_parent(node); p; p = cmark_node_parent(p))
        if (isList(p))
            return true;
    return false;
}

// Holds no state but the heading option. Two ways of joining child nodes matter: children adds
// nothing between them, while childWalk adds breaks around headings and lists and serves the
// document, quotes, table cells and unknown nodes.
class Renderer {
public:
    explicit Renderer(bool lineBreaks)
        : lineBreaks_(lineBreaks)
    {
    }

    std::string render(cmark_node* node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        // A quote gets no tag of its own, so a quoted line comes out as a plain paragraph.
        if (type == CMARK_NODE_DOCUMENT || type == CMARK_NODE_BLOCK_QUOTE)
            return childWalk(node);
        if (type == CMARK_NODE_HEADING) {
            const std::string level = std::to_string(cmark_node_get_heading_level(node));
            return "<h" + level + ">" + children(node) + "</h" + level + ">";
        }
        // In a list the item tag is wrapper enough: "- a" gives <ul><li>a</li></ul> with no
        // paragraph tags.
        if (type == CMARK_NODE_PARAGRAPH)
            return isInsideList(node) ? children(node) : "<p>" + children(node) + "</p>";
        if (type == CMARK_NODE_LIST) {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            return std::string(ordered ? "<ol>" : "<ul>") + children(node) + (ordered ? "</ol>" : "</ul>");
        }
        if (type == CMARK_NODE_ITEM)
            return "<li>" + children(node) + "</li>";
        if (type == CMARK_NODE_CODE_BLOCK) {
            std::string out = "<pre>";
            appendEscaped(out, cmark_node_get_literal(node));
            return out + "</pre>";
        }
        if (type == CMARK_NODE_TEXT) {
            const char* literal = cmark_node_get_literal(node);
            // Drops a leading "[] ", which is not valid task list syntax and so arrives as plain
            // text: "[] buy milk" becomes "buy milk". The tests run left to right and stop at the
            // terminator, so short texts are not read past their end.
            if (literal && literal[0] == '[' && literal[1] == ']' && literal[2] == ' ')
                literal += 3;
            std::string out;
            appendEscaped(out, literal);
            return out;
        }
        // A plain newline within a paragraph also shows as a break, whatever lineBreaks_ says: two
        // lines a and b give a<br>b.
        if (type == CMARK_NODE_SOFTBREAK)
            return "<br>";
        if (type == CMARK_NODE_LINEBREAK)
            return "<br>"; // a hard break is a line break too
        if (type == CMARK_NODE_CODE) {
            std::string out; // inline code keeps its text
            appendEscaped(out, cmark_node_get_literal(node));
            return out;
        }
        if (type == CMARK_NODE_EMPH)
            return "<i>" + children(node) + "</i>";
        if (type == CMARK_NODE_STRONG)
            return "<b>" + children(node) + "</b>";
        if (type == CMARK_NODE_LINK) {
            const char* url = cmark_node_get_url(node);
            std::string out = "<a href=\"";
            // Escaping keeps a quote in the address from ending the attribute. An empty
            // destination becomes "#", so the link still has an href.
            if (url && *url)
                appendEscaped(out, url);
            else
                out += "#";
            return out + "\">" + children(node) + "</a>";
        }
        // Only the tags vanish; words between inline tags are separate text nodes and remain.
        if (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_THEMATIC_BREAK)
            return {};
        // Node types of extensions are assigned at run time, so they are recognised by their type
        // name instead of a constant.
        const std::string_view extension = cmark_node_get_type_string(node);
        if (extension == "strikethrough")
            return "<strike>" + children(node) + "</strike>";
        if (extension == "table")
            return table(node);
        // For an image this leaves its alternative text, which cmark stores as child nodes.
        return childWalk(node); // images, table cells outside a table, anything else
    }

private:
    // Children joined with no separators.
    std::string children(cmark_node* node)
    {
        std::string out;
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            out += render(child);
        return out;
    }

    // Children with <br> before a heading that follows content and after every list.
    std::string childWalk(cmark_node* node)
    {
        std::string out;
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            // The first output gets no break before it. With the option on, a paragraph "hi"
            // followed by a heading "T" gives <p>hi</p><br><h1>T</h1>.
            if (!out.empty() && lineBreaks_ && cmark_node_get_type(child) == CMARK_NODE_HEADING)
                out += "<br>";
            out += render(child);
            // Does not depend on lineBreaks_. A list nested in an item is joined by children
            // instead and gets no break after it.
            if (isList(child))
                out += "<br>";
        }
        return out;
    }

    std::string row(cmark_node* rowNode, bool head)
    {
        std::string out = "<tr>";
        // Header cells are ordinary cells in bold, not th elements.
        for (cmark_node* cell = cmark_node_first_child(rowNode); cell; cell = cmark_node_next(cell))
            out += head ? "<td><b>" + childWalk(cell) + "</b></td>" : "<td>" + childWalk(cell) + "</td>";
        return out + "</tr>";
    }

    std::string table(cmark_node* node)
    {
        cmark_node* headRow = nullptr;
        std::vector<cmark_node*> bodyRows;
        for (cmark_node* r = cmark_node_first_child(node); r; r = cmark_node_next(r)) {
            // Only the first header row is set apart; all other rows keep their source order in
            // the body.
            if (!headRow && cmark_gfm_extensions_get_table_row_is_header(r))
                headRow = r;
            else
                bodyRows.push_back(r);
        }
        const bool headHasCells = headRow && cmark_node_first_child(headRow);
        if (!headHasCells && bodyRows.empty())
            return "<table></table>";
        std::string out = "<table><tbody>";
        if (headRow)
            out += row(headRow, true);
        for (cmark_node* r : bodyRows)
            out += row(r, false);
        return out + "</tbody></table>";
    }

    bool lineBreaks_;
};

} // namespace

QString HTMLConverter::convert(const QString& markdown, bool lineBreaks)
{
    registerExtensionsOnce();
    // Kept in a local so that the bytes outlive the feed call, which takes a pointer and a length.
    const QByteArray utf8 = markdown.toUtf8();
    const int options = CMARK_OPT_SOURCEPOS;
    cmark_parser* parser = cmark_parser_new(options);
    for (const char* name : {"table", "strikethrough", "tasklist"}) {
        // An extension that is not found is skipped, and its syntax is then parsed as ordinary
        // Markdown.
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    }
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    std::string html;
    if (document)
        html = Renderer(lineBreaks).render(document);
    // The tree is freed only after rendering; html holds its own copy of everything it took from
    // the nodes.
    cmark_node_free(document);
    cmark_parser_free(parser);
    return QString::fromStdString(html);
}

QString HTMLConverter::escape(const QString& text)
{
    std::string out;
    // The temporary UTF-8 array lives until the end of this statement, so its pointer stays valid
    // during the call.
    appendEscaped(out, text.toUtf8().constData());
    return QString::fromStdString(out);
}
