#pragma once

#include <type_traits>
#include <utility>
#include <variant>

// Either a value or a typed error. Where the two types differ, either converts to a
// Result; success and failure say which one is meant (and are the only way when they are
// the same type, as with an error text over a text).
template <typename T, typename E> class Result {
public:
    Result(T value) requires(!std::is_same_v<T, E>)
        : v_(std::in_place_index<0>, std::move(value))
    {
    }
    // A template only so that its constraint differs from the one above.
    template <typename Error = E>
    requires(!std::is_same_v<T, Error>) Result(std::type_identity_t<Error> error)
        : v_(std::in_place_index<1>, std::move(error))
    {
    }
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(v_); }
    T& value() { return std::get<0>(v_); }
    const E& error() const { return std::get<1>(v_); }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V&& v)
        : v_(index, std::forward<V>(v))
    {
    }
    std::variant<T, E> v_;
};
