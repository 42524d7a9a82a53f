// SPDX-License-Identifier: MIT
// Heap bytes per entity of the models, measured with glibc's mallinfo2, counted as the
// benchmark binary counts them: "model" is what a model allocated for its entities (list
// nodes, pointer tables, the index and its bookkeeping), "with entities" adds the entities'
// own bytes, measured apart. Usage: qrutgeom2d_index_memory [N]   (default 1000000)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"

namespace {

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small chunks in use, plus mmapped large blocks
}

std::vector<G2BsEntity*> MakeSegments(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(0.0F, 10000.0F);
    std::uniform_real_distribution<float> step(-5.0F, 5.0F);
    std::vector<G2BsEntity*> entities;
    entities.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = at(random);
        const float y = at(random);
        entities.push_back(new ExSegment(x, y, x + step(random), y + step(random)));
    }
    return entities;
}

void Report(const char* what, std::size_t n, double modelBytes, double entityBytes)
{
    std::printf("%-26s N=%zu  model %.1f bytes per entity, with entities %.1f\n", what, n, modelBytes,
                modelBytes + entityBytes);
}

// Bytes per entity that the entities take by themselves (the vector holding them excluded).
double EntityBytes(std::size_t n)
{
    std::vector<G2BsEntity*> entities;
    entities.reserve(n);
    const std::size_t before = HeapInUse();
    for (G2BsEntity* e : MakeSegments(n, 7)) {
        entities.push_back(e);
    }
    const double bytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(n);
    for (G2BsEntity* e : entities) {
        delete e;
    }
    return bytes;
}

template <typename Model>
void ByAdd(const char* what, std::size_t n, double entityBytes, std::unique_ptr<Model> model)
{
    std::vector<G2BsEntity*> entities = MakeSegments(n, 7);
    const std::size_t before = HeapInUse();
    for (G2BsEntity* e : entities) {
        model->Add(e);
    }
    Report(what, n, static_cast<double>(HeapInUse() - before) / static_cast<double>(n), entityBytes);
}

// Read creates the entities, so its growth includes them; their share is taken off.
template <typename Model>
void ByRead(const char* what, std::size_t n, double entityBytes, const std::string& text,
            std::unique_ptr<Model> model)
{
    std::istringstream is(text);
    const std::size_t before = HeapInUse();
    model->Read(is);
    const double total = static_cast<double>(HeapInUse() - before) / static_cast<double>(n);
    Report(what, n, total - entityBytes, entityBytes);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    RegisterExampleShapes();
    const double entityBytes = EntityBytes(n);
    std::printf("%-26s N=%zu  %.1f bytes per entity\n", "the entities (ExSegment)", n, entityBytes);
    ByAdd("UtG2DefaultModel, Add", n, entityBytes, std::make_unique<UtG2DefaultModel>());
    ByAdd("UtG2IndexedModel, Add", n, entityBytes, std::make_unique<UtG2IndexedModel>(0.5F));

    std::string text;
    {
        UtG2DefaultModel source;
        for (G2BsEntity* e : MakeSegments(n, 7)) {
            source.Add(e);
        }
        std::ostringstream os;
        source.Write(os);
        text = os.str();
    }
    ByRead("UtG2DefaultModel, Read", n, entityBytes, text, std::make_unique<UtG2DefaultModel>());
    ByRead("UtG2IndexedModel, Read", n, entityBytes, text, std::make_unique<UtG2IndexedModel>(0.5F));
    return 0;
}
