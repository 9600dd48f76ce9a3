#pragma once

namespace orva {

/// Joins lambdas into one visitor: `std::visit(Overloaded{[](const A&) {}, [](const B&) {}}, variant)`.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

}  // namespace orva
