#!/usr/bin/env python3
"""The streets of a town file (tools/town/town.txt) as GeoJSON, one LineString a street with its
name: what the server's web view draws over its plain background in the demo.

    town_geojson.py TOWN.txt > town.geojson
"""
import json
import sys


def streets(path):
    junctions, lines = {}, []
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip()
        if line.startswith("junction "):
            _, name, where = line.split()
            lat, lon = (float(v) for v in where.split(","))
            junctions[name] = [lon, lat]
        elif line.startswith("street "):
            name, through = line[len("street "):].split(":", 1)
            lines.append((name.strip(), [junctions[j] for j in through.split()]))
    return lines


features = [{"type": "Feature", "properties": {"name": name},
             "geometry": {"type": "LineString", "coordinates": points}}
            for name, points in streets(sys.argv[1])]
json.dump({"type": "FeatureCollection", "features": features}, sys.stdout, indent=1)
