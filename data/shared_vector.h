#pragma once

#include <cstddef>
#include <memory>

// A vector that its copies share until one of them is changed, which then changes a copy of its
// own. The rows a grid shows are copied whole for every reader beside the window thread (an
// export, a large copy, the next sort): at ten million rows a copy of each index vector took the
// window thread longer than a frame; a shared one costs a pointer.
//
// Reading is as on the vector; changing goes through mut(), so that no read can copy by mistake.
// Copies are made and dropped on the window thread; a reader on another thread only reads.
template <class V>
class SharedVector {
public:
    using value_type = typename V::value_type;

    SharedVector() = default;
    SharedVector(V v) // NOLINT: a vector made whole is handed over as it is
        : m_v(std::make_shared<V>(std::move(v))) {}
    SharedVector& operator=(V v) {
        m_v = std::make_shared<V>(std::move(v));
        return *this;
    }

    const V& get() const { return m_v ? *m_v : none(); }
    size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const value_type& operator[](size_t i) const { return (*m_v)[i]; }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    void clear() { m_v.reset(); }
    // Both copies hold the same vector: nothing was made again between them.
    bool sharesWith(const SharedVector& other) const { return m_v && m_v == other.m_v; }

    // The vector to change: this copy's own, copied first if another copy shares it.
    V& mut() {
        if (!m_v)
            m_v = std::make_shared<V>();
        else if (m_v.use_count() > 1)
            m_v = std::make_shared<V>(*m_v);
        return *m_v;
    }

private:
    static const V& none() {
        static const V empty;
        return empty;
    }

    std::shared_ptr<V> m_v;
};
