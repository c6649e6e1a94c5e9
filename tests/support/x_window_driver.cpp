#include "tests/support/x_window_driver.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace otbor::testing {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

constexpr std::uint8_t kLeftButton = 1;

}  // namespace

XWindowDriver::XWindowDriver(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // A window's answer to a ping goes to the root window, where a window manager
    // listens; this driver listens there in its place.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
}

XWindowDriver::~XWindowDriver() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_atom_t XWindowDriver::Atom(const char* name) const {
    const auto reply = Owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string XWindowDriver::Title(xcb_window_t window) const {
    const auto reply = Owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0,
                         1024),
        nullptr));
    if (!reply) return "";
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

void XWindowDriver::SetResources(const std::string& resources) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, Atom("RESOURCE_MANAGER"),
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(resources.size()),
                        resources.data());
    xcb_flush(connection_);
}

bool XWindowDriver::WindowManagerRuns() const {
    const auto check = Owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, Atom("_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    return check && xcb_get_property_value_length(check.get()) == 4;
}

QRect XWindowDriver::WorkArea() const {
    const auto area = Owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (area && xcb_get_property_value_length(area.get()) == 16) {
        const auto* box = static_cast<const std::uint32_t*>(xcb_get_property_value(area.get()));
        return {static_cast<int>(box[0]), static_cast<int>(box[1]), static_cast<int>(box[2]),
                static_cast<int>(box[3])};
    }
    const auto screen = Owned(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    return screen ? QRect(0, 0, screen->width, screen->height) : QRect();
}

bool XWindowDriver::FindWindow(const std::string& title) { return FindIn(root_, title, 3); }

bool XWindowDriver::FindIn(xcb_window_t parent, const std::string& title, int depth) {
    const auto tree =
        Owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (Title(children[i]).find(title) != std::string::npos) {
            window_ = children[i];
            return true;
        }
    }
    if (depth == 1) return false;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (FindIn(children[i], title, depth - 1)) return true;
    }
    return false;
}

QRect XWindowDriver::Geometry() const {
    const auto geometry = Owned(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
    const auto onRoot = Owned(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window_, root_, 0, 0), nullptr));
    if (!geometry || !onRoot) return {};
    return {onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height};
}

QRect XWindowDriver::FrameGeometry() const {
    const auto extents = Owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window_, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL,
                         0, 4),
        nullptr));
    const QRect inside = Geometry();
    if (!extents || xcb_get_property_value_length(extents.get()) != 16) return inside;
    const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    const int left = static_cast<int>(sides[0]), right = static_cast<int>(sides[1]);
    const int top = static_cast<int>(sides[2]), bottom = static_cast<int>(sides[3]);
    return inside.adjusted(-left, -top, right, bottom);
}

QImage XWindowDriver::Grab() const {
    const QRect inside = Geometry();
    const auto image = Owned(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                      static_cast<std::int16_t>(inside.x()), static_cast<std::int16_t>(inside.y()),
                      static_cast<std::uint16_t>(inside.width()),
                      static_cast<std::uint16_t>(inside.height()), ~0u),
        nullptr));
    if (!image || image->depth != 24) return {};
    // A 24-bit screen keeps a pixel in 32 bits, blue first: Qt's RGB32 on this machine.
    const QImage shared(xcb_get_image_data(image.get()), inside.width(), inside.height(),
                        QImage::Format_RGB32);
    return shared.copy();
}

xcb_timestamp_t XWindowDriver::NextTime() { return time_ += 1000; }

void XWindowDriver::SendButton(std::uint8_t type, int x, int y) {
    xcb_button_press_event_t event{};
    event.response_type = type;
    event.detail = kLeftButton;
    event.time = NextTime();
    event.root = root_;
    event.event = window_;
    event.child = XCB_NONE;
    event.event_x = static_cast<std::int16_t>(x);
    event.event_y = static_cast<std::int16_t>(y);
    event.root_x = event.event_x;  // no window manager: the window sits at the origin
    event.root_y = event.event_y;
    event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
    event.same_screen = 1;
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
}

void XWindowDriver::Click(int x, int y) {
    SendButton(XCB_BUTTON_PRESS, x, y);
    SendButton(XCB_BUTTON_RELEASE, x, y);
    xcb_flush(connection_);
}

void XWindowDriver::Move(int x, int y) {
    const std::uint32_t place[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(connection_);
}

// The round trip returns once the server has done it, so that what any client asks of
// the server after it comes after its events.
void XWindowDriver::DestroyWindow() {
    xcb_destroy_window(connection_, window_);
    Owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<std::chrono::microseconds> XWindowDriver::Ping(std::chrono::milliseconds limit) {
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t ping = Atom("_NET_WM_PING");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = NextTime();
    message.data.data32[2] = window_;
    const xcb_timestamp_t sent = message.data.data32[1];

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + limit;
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    while (std::chrono::steady_clock::now() < deadline) {
        while (const auto event = Owned(xcb_poll_for_event(connection_))) {
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (answer->type == protocols && answer->data.data32[0] == ping &&
                answer->data.data32[1] == sent) {
                return std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start);
            }
        }
        pollfd connection{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&connection, 1, 5);
    }
    return std::nullopt;
}

}  // namespace otbor::testing
