#pragma once

// What a front end can ask of the browser over the WebSocket. Commands from elsewhere take the same form.

#include <string>
#include <variant>

#include "support/record.h"

namespace orva {
namespace client_message {

struct Navigate {
    std::string url;
};
struct Back {};
struct Forward {};
struct Refresh {};
struct Click {
    std::string selector;
};
struct Type {
    std::string selector;
    std::string text;
};
struct Scroll {
    double dx = 0;
    double dy = 0;
};
struct Screenshot {};
struct Dom {};

enum class Pointer { Move, Down, Up, Click };

/// The mouse, at a point of the screenshot.
struct Input {
    Pointer kind = Pointer::Move;
    double x = 0;
    double y = 0;
};

constexpr auto names_of(Tag<Pointer>) {
    using enum Pointer;
    return enum_names<Pointer>({{Move, "move"}, {Down, "down"}, {Up, "up"}, {Click, "click"}});
}

constexpr auto fields_of(Tag<Navigate>) {
    return fields("variant ClientMessage::Navigate", required("url", &Navigate::url));
}

constexpr auto fields_of(Tag<Click>) {
    return fields("variant ClientMessage::Click", required("selector", &Click::selector));
}

constexpr auto fields_of(Tag<Type>) {
    return fields("variant ClientMessage::Type", required("selector", &Type::selector),
                  required("text", &Type::text));
}

constexpr auto fields_of(Tag<Scroll>) {
    return fields("variant ClientMessage::Scroll", required("dx", &Scroll::dx), required("dy", &Scroll::dy));
}

constexpr auto fields_of(Tag<Input>) {
    return fields("variant ClientMessage::Input", required("kind", &Input::kind), required("x", &Input::x),
                  required("y", &Input::y));
}

template <class Plain>
    requires std::is_empty_v<Plain>
constexpr auto fields_of(Tag<Plain>) {
    return fields("variant ClientMessage");
}

using Any = std::variant<Navigate, Back, Forward, Refresh, Click, Type, Scroll, Screenshot, Dom, Input>;

constexpr auto tags_of(Tag<Any>) {
    return tagged(
        "ClientMessage", "type",
        {"navigate", "back", "forward", "refresh", "click", "type", "scroll", "screenshot", "dom", "input"});
}

}  // namespace client_message

using ClientMessage = client_message::Any;

}  // namespace orva
