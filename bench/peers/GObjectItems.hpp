// GObject classes of the peer benchmarks, written the way GObject code is
// usually written today: properties installed with g_object_class_install_properties,
// G_PARAM_EXPLICIT_NOTIFY, and typed setters that compare, store and call
// g_object_notify_by_pspec.
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

// BenchItem: three properties with defaults applied at construction
// (G_PARAM_CONSTRUCT): "value" (double, 1.5), "count" (int, 7),
// "name" (string, "default"); and a signal "changed" (one double argument,
// no class handler) for the delivery rows.
#define BENCH_TYPE_ITEM (bench_item_get_type())
G_DECLARE_FINAL_TYPE(BenchItem, bench_item, BENCH, ITEM, GObject)

void bench_item_set_value(BenchItem* self, double value);
double bench_item_get_value(BenchItem* self);
guint bench_item_changed_signal(void);

// BenchWide: 40 double properties named after kadbench::kWideNames.
#define BENCH_TYPE_WIDE (bench_wide_get_type())
G_DECLARE_FINAL_TYPE(BenchWide, bench_wide, BENCH, WIDE, GObject)

G_END_DECLS
