// SPDX-License-Identifier: MIT
// Boost.Geometry's rtree as the benchmarks build it: one value per entity (its box and its
// place in the data set), R* with 16 entries a node, packed or grown by one insert per entity.
// Only for builds with Boost (QRUTGEOM2D_BENCH_HAS_BOOST).
#ifndef QRUTGEOM2D_BENCH_BOOSTTREE_H
#define QRUTGEOM2D_BENCH_BOOSTTREE_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "BenchCommon.h"

namespace bench {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, std::uint32_t>;
using BTree = bgi::rtree<BValue, bgi::rstar<16>>;

inline BBox ToBoost(const Box& b)
{
    return BBox(BPoint(b.min.x, b.min.y), BPoint(b.max.x, b.max.y));
}

/// One value per entity of the data set, in data-set order.
inline std::vector<BValue> Values(const DataSet& data)
{
    std::vector<BValue> values;
    values.reserve(data.n);
    for (std::uint32_t i = 0; i < data.n; ++i) {
        values.emplace_back(ToBoost(data.boxes[i]), i);
    }
    return values;
}

/// The tree of the data set: packed in one pass, or grown by one insert per entity.
inline std::unique_ptr<BTree> BuildTree(const DataSet& data, bool packed)
{
    std::vector<BValue> values = Values(data);
    if (packed) {
        return std::make_unique<BTree>(values);
    }
    auto tree = std::make_unique<BTree>();
    for (const BValue& v : values) {
        tree->insert(v);
    }
    return tree;
}

}  // namespace bench

#endif
