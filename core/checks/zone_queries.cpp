// Asks a zone its const questions while its children are iterated by reference: the children
// must stay as they are, with ZoneType first from the constructor on. Run by the own tests
// (in the sanitizer build too, where a change of the vector under the loop is a reported fault).
// Prints "ok" and exits 0, or names the first failed check and exits 1.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/Navigation.hpp"
#include "core/Node.hpp"
#include "core/Zone.hpp"

namespace {

int failed(const char* check)
{
    std::printf("failed: %s\n", check);
    return 1;
}

std::vector<std::string> namesOf(const Node& node) { return node.getChildrenNames(); }

}  // namespace

int main()
{
    auto zone = std::make_shared<Zone>("z");
    if (namesOf(*zone) != std::vector<std::string>{"ZoneType"}) return failed("a new zone holds ZoneType alone");
    if (zone->children()[0]->parent().lock() != zone) return failed("ZoneType's parent is the zone");

    auto grid = std::make_shared<Node>("GridCoordinates", "GridCoordinates_t");
    grid->attachTo(zone, -1, true);
    auto solution = std::make_shared<Node>("FlowSolution", "FlowSolution_t");
    solution->attachTo(zone, -1, true);
    auto field = std::make_shared<Node>("f", "DataArray_t");
    field->setData(std::make_shared<Array>(2.0));
    field->attachTo(solution, -1, true);

    const std::vector<std::string> before = namesOf(*zone);
    const auto& children = zone->children();
    size_t visited = 0;
    for (const auto& child : children) {
        if (!zone->isStructured() || zone->isUnstructured()) return failed("the zone is structured");
        if (!zone->isEmpty()) return failed("a grid without arrays leaves the zone empty");
        if (zone->allFields(true, false, false).size() != 1) return failed("allFields finds the one field");
        if (zone->xyz(true).size() != 3) return failed("xyz gives three entries");
        if (zone->inferLocation("FlowSolution") != "Vertex") return failed("inferLocation");
        if (zone->shapeOfCoordinates().size() != 0 || zone->dim() != 1) return failed("the default shape");
        if (child->name().empty()) return failed("every child has a name");
        ++visited;
    }
    if (visited != before.size() || namesOf(*zone) != before) return failed("queries leave the children as they are");
    if (zone->pick().childByName("ZoneType") != zone->children()[0]) return failed("pick finds ZoneType first");

    {
        // A zone that no shared pointer owns still has its ZoneType child, which sees no owner above.
        Zone local("local");
        if (namesOf(local) != std::vector<std::string>{"ZoneType"}) return failed("a local zone holds ZoneType");
        if (!local.children()[0]->parent().expired()) return failed("a local zone is no shared parent");
        if (!local.isStructured()) return failed("a local zone is structured");
    }

    std::shared_ptr<Node> orphan;
    {
        auto gone = std::make_shared<Zone>("gone");
        orphan = gone->children()[0];
    }
    if (orphan->parent().lock() || orphan->path() != "ZoneType" || orphan->root() != orphan) {
        return failed("a child that outlives its zone is a root");
    }
    std::puts("ok");
    return 0;
}
