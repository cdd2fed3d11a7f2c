// Texts of the pages: the language file and the per-page text assignment.

// Fills the string table from a language file's text; false when it holds no string table.
function loadLanguageText(body) {
    var doc = new DOMParser().parseFromString("<xml>" + body.replace(/^\s*<\?xml[^>]*\?>/, "") + "</xml>",
                                              "text/xml");
    var tables = doc.getElementsByTagName("StringTable");
    if (doc.getElementsByTagName("parsererror").length > 0 || tables.length === 0)
        return false;
    lg.clear();
    var strings = tables[0].childNodes;
    for (var i = 0; i < strings.length; ++i) {
        var node = strings[i];
        if (node.nodeType === 1 && node.nodeName === "string")
            lg.set(node.getAttribute("id"), node.textContent);
    }
    return true;
}

// Writes the texts into every element under root that names one with data-lg.
function translateElement(root) {
    if (!root)
        return;
    var nodes = root.querySelectorAll("[data-lg]");
    for (var i = 0; i < nodes.length; ++i) {
        var el = nodes[i];
        var text = lg.get(el.getAttribute("data-lg"));
        var tag = el.tagName.toLowerCase();
        var type = (el.getAttribute("type") || "").toLowerCase();
        if (tag === "input" && (type === "text" || type === "button" || type === "submit" || type === ""))
            el.value = text;
        else
            el.textContent = text;
    }
}

// The texts of the configuration page that was just inserted.
function lan(pageName) {
    translateElement($id("content"));
    var label = $id("cfgPagePos");
    if (label && pageName)
        label.textContent = pageLabel(pageName);
}
