/*
 * Embeds a MuJS interpreter over one HtmlDocument and gives scripts a small DOM through window,
 * document, location and console globals. Elements are wrapped as userdata whose has/put hooks
 * read and write the Node directly, so every access sees the current tree. Each write is also
 * reported through the Host. All interpreter memory passes through a counting allocator that
 * refuses growth past the limit and tells the Host. run() and evaluate() compile and call the
 * source in protected mode, turning thrown errors into a false return.
 */
#include "web/ScriptEngine.h"

#include "base/URL.h"
#include "web/Address.h"

#include <mujs.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace web {

namespace {

// MuJS reports errors by longjmp: the C functions below take every argument out of the script's
// stack before they build C++ objects that own memory, so an exception never skips a destructor
// of ours.

const char* const kElementTag = "Element";

// The context is set to the engine in the constructor, before any script can run.
ScriptEngine& page(js_State* J) { return *static_cast<ScriptEngine*>(js_getcontext(J)); }

// Every block carries its size in front of it, so that what is freed or resized is counted back.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

// MuJS allocator: a null pointer allocates, a size of zero or less frees, anything else resizes.
// The header is one full alignment unit, so the pointer handed out stays aligned for any type.
void* allocate(void* context, void* pointer, int size) {
    auto& memory = *static_cast<ScriptEngine::Memory*>(context);
    char* block = pointer ? static_cast<char*>(pointer) - kBlockHeader : nullptr;
    size_t old = 0;
    if (block) std::memcpy(&old, block, sizeof old);
    // A free counts the block's recorded size back; freeing null subtracts zero.
    if (size <= 0) {
        memory.used -= old;
        std::free(block);
        return nullptr;
    }
    const size_t wanted = size_t(size);
    // Shrinking is never refused. With 30 MiB used under a 32 MiB cap, growing a 1 MiB block to 4
    // MiB needs 30 − 1 + 4 = 33 MiB and is refused; subtracting old first cannot underflow because
    // used always includes it.
    if (wanted > old && memory.used - old + wanted > memory.limit) {
        if (memory.host) memory.host->memoryExhausted();
        return nullptr;
    }
    // realloc of a null block allocates; on failure the old block and the count are left as they
    // were.
    char* grown = static_cast<char*>(std::realloc(block, kBlockHeader + wanted));
    if (!grown) return nullptr;
    memory.used = memory.used - old + wanted;
    std::memcpy(grown, &wanted, sizeof wanted);
    return grown + kBlockHeader;
}

// In a MuJS C function, slot 0 is `this`; a call on anything but an element wrapper throws a
// TypeError.
Node* thisElement(js_State* J) {
    if (!js_isuserdata(J, 0, kElementTag)) js_typeerror(J, "not an element");
    return static_cast<Node*>(js_touserdata(J, 0, kElementTag));
}

void pushElement(js_State* J, Node* node);

void elementPlay(js_State* J) {
    Node* node = thisElement(J);
    page(J).host().play(*node);
    js_pushundefined(J);
}

void elementPause(js_State* J) {
    Node* node = thisElement(J);
    page(J).host().pause(*node);
    js_pushundefined(J);
}

// A missing attribute gives null, not an empty string, as in the DOM.
void elementGetAttribute(js_State* J) {
    Node* node = thisElement(J);
    const char* name = js_tostring(J, 1);
    auto value = node->attribute(name);
    if (value) {
        js_pushstring(J, value->c_str());
    } else {
        js_pushnull(J);
    }
}

// The attribute is set before the host is told, since the host reads the new value back from the
// node.
void setAttribute(js_State* J, Node& node, const std::string& name, const char* value) {
    node.setAttribute(name, value);
    page(J).host().attributeChanged(node, name);
}

// Same order as above: the host reads the node's text content after the replacement.
void setText(js_State* J, Node& node, const char* value) {
    page(J).document().replaceChildrenWithText(node, value);
    page(J).host().contentChanged(node);
}

void elementSetAttribute(js_State* J) {
    Node* node = thisElement(J);
    const char* name = js_tostring(J, 1);
    const char* value = js_tostring(J, 2);
    // Lowered because parsed attribute names are stored in lower case; "SRC" becomes "src" and so
    // also reaches the app's source handling.
    std::string lowered(name);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    setAttribute(J, *node, lowered, value);
    js_pushundefined(J);
}

// Returns 1 after pushing the property's value, and 0 to fall back to ordinary lookup on the
// wrapper and its prototype.
int elementHas(js_State* J, void* data, const char* name) {
    auto* node = static_cast<Node*>(data);
    if (std::strcmp(name, "id") == 0) {
        js_pushstring(J, node->attribute("id").value_or("").c_str());
    } else if (std::strcmp(name, "tagName") == 0) {
        // Tags are stored in lower case and shown in upper case, so "video" reads as "VIDEO".
        std::string upper = node->tag;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        js_pushstring(J, upper.c_str());
    } else if (std::strcmp(name, "src") == 0 || std::strcmp(name, "currentSrc") == 0) {
        // As a browser does: the source as the page resolves it.
        auto src = node->attribute("src");
        // A missing src reads as an empty string.
        js_pushstring(J, src ? page(J).resolve(*src).c_str() : "");
    } else if (std::strcmp(name, "textContent") == 0 || std::strcmp(name, "innerText") == 0) {
        js_pushstring(J, node->textContent().c_str());
    } else if (std::strcmp(name, "paused") == 0) {
        // Asks the host on every read; in the runner that is a round trip to the app.
        js_pushboolean(J, page(J).host().isPaused(*node));
    } else if (std::strcmp(name, "play") == 0) {
        // Methods are created anew on each access rather than kept on the prototype.
        js_newcfunction(J, elementPlay, "play", 0);
    } else if (std::strcmp(name, "pause") == 0) {
        js_newcfunction(J, elementPause, "pause", 0);
    } else if (std::strcmp(name, "getAttribute") == 0) {
        js_newcfunction(J, elementGetAttribute, "getAttribute", 1);
    } else if (std::strcmp(name, "setAttribute") == 0) {
        js_newcfunction(J, elementSetAttribute, "setAttribute", 2);
    } else if (std::strcmp(name, "parentNode") == 0) {
        Node* parent = node->parent;
        // The tree's root has tag "#document" and is not exposed as an element, so a top element's
        // parentNode is null.
        if (parent && parent->tag != "#document") {
            pushElement(J, parent);
        } else {
            js_pushnull(J);
        }
    } else {
        return 0;
    }
    return 1;
}

// The assigned value is on top of the stack; returning 1 means the hook took it.
int elementPut(js_State* J, void* data, const char* name) {
    auto* node = static_cast<Node*>(data);
    if (std::strcmp(name, "src") == 0) {
        setAttribute(J, *node, "src", js_tostring(J, -1));
    } else if (std::strcmp(name, "textContent") == 0 || std::strcmp(name, "innerText") == 0) {
        setText(J, *node, js_tostring(J, -1));
    } else if (std::strcmp(name, "id") == 0) {
        setAttribute(J, *node, "id", js_tostring(J, -1));
    } else {
        // Anything else (innerHTML included) is an ordinary property of the wrapper: it never
        // reaches the page.
        return 0;
    }
    return 1;
}

// Each call makes a new wrapper around the same Node, so two lookups of one element give distinct
// objects, all sharing ElementPrototype.
void pushElement(js_State* J, Node* node) {
    js_getregistry(J, "ElementPrototype");
    // The wrapper holds a raw Node pointer; elements taken out of the tree stay alive in the
    // document, so an old wrapper still points at a live Node.
    js_newuserdatax(J, kElementTag, node, elementHas, elementPut, nullptr, nullptr);
}

void documentGetElementById(js_State* J) {
    const char* id = js_tostring(J, 1);
    Node* node = page(J).document().elementById(id);
    if (node) {
        pushElement(J, node);
    } else {
        js_pushnull(J);
    }
}

// Each wrapper is pushed and then stored at index i, which pops it off again.
void documentGetElementsByTagName(js_State* J) {
    const char* tag = js_tostring(J, 1);
    auto nodes = page(J).document().elementsByTag(tag);
    js_newarray(J);
    for (size_t i = 0; i < nodes.size(); ++i) {
        pushElement(J, nodes[i]);
        js_setindex(J, -2, int(i));
    }
}

// title and body are read live on each access; any other name falls back to ordinary properties.
int documentHas(js_State* J, void*, const char* name) {
    if (std::strcmp(name, "title") == 0) {
        js_pushstring(J, page(J).document().title().c_str());
        return 1;
    }
    if (std::strcmp(name, "body") == 0) {
        pushElement(J, &page(J).document().body());
        return 1;
    }
    return 0;
}

// Only title is writable; the host is told after the document holds the new value.
int documentPut(js_State* J, void*, const char* name) {
    if (std::strcmp(name, "title") != 0) return 0;
    page(J).document().setTitle(js_tostring(J, -1));
    page(J).host().titleChanged();
    return 1;
}

void consoleLog(js_State* J) {
    // The count includes `this` in slot 0, so arguments start at 1; console.log("a", 1) logs "a
    // 1".
    const int count = js_gettop(J);
    std::string line;
    for (int i = 1; i < count; ++i) {
        const char* part = js_tostring(J, i);
        if (i > 1) line += ' ';
        line += part;
    }
    page(J).host().log(line);
    js_pushundefined(J);
}

// MuJS's own warnings and errors go to the host's log.
void report(js_State* J, const char* message) { page(J).host().log(std::string("script: ") + message); }

// Expects the target object on top of the stack; the value is pushed above it, hence -2.
void setString(js_State* J, const char* name, const std::string& value) {
    js_pushstring(J, value.c_str());
    js_setproperty(J, -2, name);
}

}  // namespace

ScriptEngine::ScriptEngine(HtmlDocument& document, std::string pageURL, Host& host, size_t memoryLimit)
    : document_(document), pageURL_(std::move(pageURL)), host_(host), memory_{memoryLimit, 0, &host} {
    // When MuJS cannot create the state, state_ stays null and run() and evaluate() return false.
    state_ = js_newstate(allocate, &memory_, JS_STRICT);
    if (!state_) return;
    js_setcontext(state_, this);
    js_setreport(state_, report);
    defineGlobals();
}

ScriptEngine::~ScriptEngine() {
    if (state_) js_freestate(state_);
}

std::string ScriptEngine::resolve(const std::string& address) const { return resolveAddress(pageURL_, address); }

void ScriptEngine::defineGlobals() {
    js_State* J = state_;
    // An empty prototype shared by element wrappers, kept in the registry for pushElement.
    js_newobject(J);
    js_setregistry(J, "ElementPrototype");

    js_pushglobal(J);
    js_setglobal(J, "window");

    js_getregistry(J, "ElementPrototype");
    // The document wrapper is built on the same prototype; its methods are non-enumerable own
    // properties.
    js_newuserdatax(J, "Document", nullptr, documentHas, documentPut, nullptr, nullptr);
    js_newcfunction(J, documentGetElementById, "getElementById", 1);
    js_defproperty(J, -2, "getElementById", JS_DONTENUM);
    js_newcfunction(J, documentGetElementsByTagName, "getElementsByTagName", 1);
    js_defproperty(J, -2, "getElementsByTagName", JS_DONTENUM);
    js_setglobal(J, "document");

    // When the page address does not parse, every field but href is empty.
    const auto url = base::URL::parse(pageURL_);
    js_newobject(J);
    setString(J, "href", pageURL_);
    setString(J, "protocol", url ? url->scheme + ":" : "");
    // A port appears only when nonzero, as "host:port".
    setString(J, "host", url ? url->host + (url->port ? ":" + std::to_string(url->port) : "") : "");
    setString(J, "hostname", url ? url->host : "");
    setString(J, "pathname", url ? url->path : "");
    setString(J, "search", url && !url->query.empty() ? "?" + url->query : "");
    setString(J, "hash", url && !url->fragment.empty() ? "#" + url->fragment : "");
    js_setglobal(J, "location");

    js_newobject(J);
    js_newcfunction(J, consoleLog, "log", 0);
    js_setproperty(J, -2, "log");
    js_setglobal(J, "console");
}

bool ScriptEngine::run(const std::string& source, std::string* error) {
    js_State* J = state_;
    if (!J) return false;
    // A compile error leaves its message on the stack; it becomes the error text and is popped.
    if (js_ploadstring(J, "[page]", source.c_str()) != 0) {
        if (error) *error = js_trystring(J, -1, "script error");
        js_pop(J, 1);
        return false;
    }
    // Pushes undefined as the call's `this`; pcall with no arguments leaves either the result or
    // the error on the stack.
    js_pushundefined(J);
    if (js_pcall(J, 0) != 0) {
        if (error) *error = js_trystring(J, -1, "script error");
        js_pop(J, 1);
        return false;
    }
    // The script's own value is discarded.
    js_pop(J, 1);
    return true;
}

bool ScriptEngine::evaluate(const std::string& source, std::string& result) {
    js_State* J = state_;
    if (!J) return false;
    // A script's completion value is what its call gives back.
    if (js_ploadstring(J, "[evaluate]", source.c_str()) != 0) {
        // evaluate() gives no error text, only false.
        js_pop(J, 1);
        return false;
    }
    js_pushundefined(J);
    if (js_pcall(J, 0) != 0) {
        js_pop(J, 1);
        return false;
    }
    // An undefined value gives an empty string; js_trystring also gives "" when converting the
    // value throws.
    result = js_isundefined(J, -1) ? "" : js_trystring(J, -1, "");
    js_pop(J, 1);
    return true;
}

}  // namespace web
