// SPDX-License-Identifier: MIT
// Spatial indexes beside the models, each holding the boxes of one data set with the ids as
// items: Boost.Geometry's packed rtree (with Boost), a GEOS STRtree through its C API (with
// GEOS) and the flat packed Hilbert index of BenchFlatIndex.h (always). Each answers a window
// with the ids of its hits in its own order; ModelOrder sorts them into model order (id
// order), as a host that keeps the model's order must.
#ifndef QRUTGEOM2D_BENCH_PEERS_H
#define QRUTGEOM2D_BENCH_PEERS_H

#include <memory>
#include <string>
#include <vector>

#include "BenchCommon.h"

namespace bench {

class PeerIndex
{
public:
    virtual ~PeerIndex() = default;
    /// Appends the ids of the boxes that overlap `w` (edges included) or, with `inside`, that
    /// `w` contains, in the index's own order.
    virtual void Query(const Box& w, bool inside, Ids& hits) = 0;
};

/// A peer built over `boxes` (item i has box boxes[i]), or null when this build lacks it.
/// Names: "Boost" (packed rtree, R* 16), "Geos" (STRtree, 16 a node), "FlatPacked".
std::unique_ptr<PeerIndex> MakePeer(const std::string& name, const std::vector<Box>& boxes);
/// The peers this build has, in the order the results list them.
std::vector<std::string> PeerNames();

/// `hits` cleared, filled by `peer` and sorted into id order.
void ModelOrder(PeerIndex& peer, const Box& w, bool inside, Ids& hits);

void AddPeerSubjects(std::vector<SubjectKind>& kinds);
void RegisterPeerMutationBenchmarks(Shape shape, std::size_t n);

}  // namespace bench

#endif
