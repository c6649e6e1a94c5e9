#include "report/controller_windows.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace otbor {
namespace {

// The class the controller's windows carry in WM_CLASS: its application's name.
constexpr std::string_view kControllerClass = "otbor";
// A window manager puts a client a few windows deep inside its frame.
constexpr int kDeepestClient = 3;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> Own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

struct ControllerWindows::Connection {
    xcb_connection_t* x;
    xcb_window_t root;
    // The root's children that held the controller's windows at the last look: only
    // their moves matter, not every other window's dragged across the desktop.
    std::vector<xcb_window_t> holding;

    explicit Connection(xcb_connection_t* connection)
        : x(connection), root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { xcb_disconnect(x); }

    bool News(bool queuedOnly) const;

    // The second string of WM_CLASS ("instance\0class\0"), when the window has one.
    std::optional<std::string_view> ClassOf(xcb_window_t window, QByteArray& held) const {
        const auto reply = Own(xcb_get_property_reply(
            x, xcb_get_property(x, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
        held = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
        const qsizetype instanceEnd = held.indexOf('\0');
        if (instanceEnd < 0) return std::string_view();
        const std::string_view rest(held.constData() + instanceEnd + 1, held.size() - instanceEnd - 1);
        return rest.substr(0, rest.find('\0'));
    }

    // The controller's window that `window` is or holds: a window with a class of its own
    // is a client, and nothing inside it is another.
    std::optional<xcb_window_t> ControllerIn(xcb_window_t window, int depth) const {
        QByteArray held;
        if (const std::optional<std::string_view> name = ClassOf(window, held)) {
            return *name == kControllerClass ? std::optional(window) : std::nullopt;
        }
        if (depth == 0) return std::nullopt;
        const auto tree = Own(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (const auto found = ControllerIn(children[i], depth - 1)) return found;
        }
        return std::nullopt;
    }

    std::optional<QRect> OnScreen(xcb_window_t window) const {
        const auto geometry = Own(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
        const auto origin =
            Own(xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, root, 0, 0), nullptr));
        if (!geometry || !origin) return std::nullopt;
        const int border = geometry->border_width;
        return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                     geometry->height + 2 * border);
    }
};

ControllerWindows::ControllerWindows(const QString& display, QObject* parent) : QObject(parent) {
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* x = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(x) != 0) {
        xcb_disconnect(x);
        return;
    }
    connection_ = std::make_unique<Connection>(x);
    // Every top-level window, or the frame around it, is a child of the root: the root's
    // substructure tells of each one mapped, moved, resized or gone.
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, connection_->root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(x);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ControllerWindows::TakeEvents);
    do {
        windows_ = Look();
    } while (connection_->News(true));
}

ControllerWindows::~ControllerWindows() = default;

std::unique_ptr<ControllerWindows> ControllerWindows::OfThisDesktop(QObject* parent) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto windows = std::make_unique<ControllerWindows>(QString(), parent);
    return windows->Connected() ? std::move(windows) : nullptr;
}

// Whether an event of the root's children came, read from the connection or, with
// `queuedOnly`, from what xcb already holds: replies read from the socket bring the
// events before them along, and the socket then says nothing of those.
bool ControllerWindows::Connection::News(bool queuedOnly) const {
    bool news = false;
    while (const auto event = Own(queuedOnly ? xcb_poll_for_queued_event(x) : xcb_poll_for_event(x))) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_REPARENT_NOTIFY:
                news = true;
                break;
            case XCB_CONFIGURE_NOTIFY: {
                const xcb_window_t moved = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get())->window;
                news = news || std::find(holding.begin(), holding.end(), moved) != holding.end();
                break;
            }
            default:
                break;
        }
    }
    return news;
}

void ControllerWindows::TakeEvents() {
    bool news = connection_->News(false);
    if (xcb_connection_has_error(connection_->x) != 0) {
        notifier_->setEnabled(false);  // the display is gone; the program learns it from Qt
        return;
    }
    bool changed = false;
    while (news) {
        std::vector<Window> now = Look();
        news = connection_->News(true);  // what came while looking
        if (now == windows_) continue;
        windows_ = std::move(now);
        changed = true;
    }
    if (changed) emit Changed();
}

// The root's children that show, each a window or a window manager's frame around one.
std::vector<ControllerWindows::Window> ControllerWindows::Look() {
    std::vector<Window> found;
    connection_->holding.clear();
    xcb_connection_t* x = connection_->x;
    const auto tree = Own(xcb_query_tree_reply(x, xcb_query_tree(x, connection_->root), nullptr));
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes =
            Own(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr));
        // A menu or a tooltip (override-redirect) is nobody's place on the screen.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect != 0)
            continue;
        const std::optional<xcb_window_t> controller = connection_->ControllerIn(children[i], kDeepestClient);
        if (!controller) continue;
        const std::optional<QRect> frame = connection_->OnScreen(children[i]);
        const std::optional<QRect> inside = connection_->OnScreen(*controller);
        if (!frame || !inside) continue;
        connection_->holding.push_back(children[i]);
        found.push_back({*frame, QMargins(inside->left() - frame->left(), inside->top() - frame->top(),
                                          frame->right() - inside->right(), frame->bottom() - inside->bottom())});
    }
    return found;
}

}  // namespace otbor
