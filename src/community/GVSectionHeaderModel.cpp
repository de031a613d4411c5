/*
 * Builds one topic header from a JSON topic object, reading "id" leniently as a 32-bit integer and
 * the other members as text.
 */
#include "community/GVSectionHeaderModel.h"

#include "common/LenientNumber.h"

GVSectionHeaderModel GVSectionHeaderModel::fromJson(const base::Json& topic) {
    namespace json = base::json;
    GVSectionHeaderModel model;
    model.tag = lenient::int32(json::member(topic, "id"));
    model.name = json::text(topic, "name");
    model.flag = json::text(topic, "flag");
    model.flagPath = json::text(topic, "flagPath");
    model.mark = json::text(topic, "mark");
    return model;
}
