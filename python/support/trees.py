"""Tree builders of the own tests: nodes with children and data, trees from nested tuples and
back."""

import numpy as np

import core


def node(name, *children, type="", data=None):
    """A node of that name and type holding the children given, and the data given: an Array,
    or anything NumPy makes an array of."""
    n = core.Node(name, type)
    if data is not None:
        n.set_data(data if isinstance(data, core.Array) else core.Array.from_numpy(np.asarray(data)))
    for child in children:
        n.add_child(child)
    return n


def array_node(name, values):
    """A node without a type holding the NumPy array values."""
    return node(name, data=values)


def names(nodes):
    return [n.name for n in nodes]


def tree(shape):
    """A tree from nested tuples (name, [children...]), built level by level; returns the root
    and a dict of nodes by name (later nodes of one name win)."""
    nodes = {}
    pending = [(shape, None)]
    root = None
    while pending:
        (name, children), parent = pending.pop(0)
        built = core.Node(name)
        nodes[name] = built
        if parent is None:
            root = built
        else:
            parent.add_child(built)
        pending.extend((child, built) for child in children)
    return root, nodes


def shape_of(top):
    """The tree below top as nested (name, [children...]) tuples."""
    return (top.name, [shape_of(child) for child in top.children()])
