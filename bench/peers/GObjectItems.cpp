/*
 * Defines two GObject types whose property writes differ in when they notify. On BenchItem, a
 * write by name enters the set_property hook, which hands "value" to the typed setter; either way
 * the new value is compared, stored, and announced only if it changed. BenchWide keeps its doubles
 * in one array indexed by property id and stores without comparing. Class initialisation fills the
 * static param specs and signal id used later, so it has to run first; creating an instance
 * ensures that.
 */
#include "GObjectItems.hpp"

#include "BenchNames.hpp"

struct _BenchItem {
    GObject parent_instance;
    double value;
    int count;
    char* name;
};

G_DEFINE_TYPE(BenchItem, bench_item, G_TYPE_OBJECT)

namespace {

// Ids double as indexes into item_props. GObject reserves id 0, so slot 0 stays null and real
// properties start at 1.
enum { PROP_0, PROP_VALUE, PROP_COUNT, PROP_NAME, N_ITEM_PROPS };
GParamSpec* item_props[N_ITEM_PROPS];
guint item_changed_signal;

// Construct defaults arrive here too, on a zero-filled instance: for "value", 1.5 differs from 0,
// so it is stored.
void bench_item_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    BenchItem* self = BENCH_ITEM(object);
    switch (id) {
        case PROP_VALUE:
            bench_item_set_value(self, g_value_get_double(value));
            break;
        case PROP_COUNT: {
            int v = g_value_get_int(value);
            if (v != self->count) {
                self->count = v;
                g_object_notify_by_pspec(object, pspec);
            }
            break;
        }
        case PROP_NAME: {
            const char* v = g_value_get_string(value);
            // g_strcmp0 accepts null on either side, so the first write, when name is still null,
            // needs no special case.
            if (g_strcmp0(v, self->name) != 0) {
                g_free(self->name);
                self->name = g_strdup(v);
                g_object_notify_by_pspec(object, pspec);
            }
            break;
        }
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void bench_item_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    BenchItem* self = BENCH_ITEM(object);
    switch (id) {
        case PROP_VALUE:
            g_value_set_double(value, self->value);
            break;
        case PROP_COUNT:
            g_value_set_int(value, self->count);
            break;
        case PROP_NAME:
            g_value_set_string(value, self->name);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void bench_item_finalize(GObject* object) {
    g_free(BENCH_ITEM(object)->name);
    // Chaining up is required: GObject's own finalize releases the state the base class holds.
    G_OBJECT_CLASS(bench_item_parent_class)->finalize(object);
}

}  // namespace

static void bench_item_class_init(BenchItemClass* klass) {
    GObjectClass* oc = G_OBJECT_CLASS(klass);
    oc->set_property = bench_item_set_property;
    oc->get_property = bench_item_get_property;
    oc->finalize = bench_item_finalize;
    // With EXPLICIT_NOTIFY, g_object_set_property does not notify by itself, so an equal write
    // stays silent; the setters must notify.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT |
                                                G_PARAM_EXPLICIT_NOTIFY | G_PARAM_STATIC_STRINGS);
    item_props[PROP_VALUE] =
        g_param_spec_double("value", "Value", "A double", -G_MAXDOUBLE, G_MAXDOUBLE, 1.5, flags);
    item_props[PROP_COUNT] =
        g_param_spec_int("count", "Count", "An int", G_MININT, G_MAXINT, 7, flags);
    item_props[PROP_NAME] = g_param_spec_string("name", "Name", "A string", "default", flags);
    g_object_class_install_properties(oc, N_ITEM_PROPS, item_props);
    item_changed_signal = g_signal_new("changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                       nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_DOUBLE);
}

static void bench_item_init(BenchItem*) {}

void bench_item_set_value(BenchItem* self, double value) {
    // NaN never equals itself, so setting NaN again still stores and notifies.
    if (value == self->value) return;
    self->value = value;
    g_object_notify_by_pspec(G_OBJECT(self), item_props[PROP_VALUE]);
}

double bench_item_get_value(BenchItem* self) { return self->value; }

guint bench_item_changed_signal(void) {
    // Taking a class reference runs class_init if no item exists yet; without it the id could
    // still be 0.
    g_type_class_unref(g_type_class_ref(BENCH_TYPE_ITEM));
    return item_changed_signal;
}

// --- BenchWide -----------------------------------------------------------------

struct _BenchWide {
    GObject parent_instance;
    double values[kadbench::kWideNames.size()];
};

G_DEFINE_TYPE(BenchWide, bench_wide, G_TYPE_OBJECT)

namespace {

void bench_wide_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    // Valid ids run from 1 to the number of names; the check keeps id - 1 inside the array.
    if (id == 0 || id > kadbench::kWideNames.size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    BENCH_WIDE(object)->values[id - 1] = g_value_get_double(value);
}

void bench_wide_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    if (id == 0 || id > kadbench::kWideNames.size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    g_value_set_double(value, BENCH_WIDE(object)->values[id - 1]);
}

}  // namespace

static void bench_wide_class_init(BenchWideClass* klass) {
    GObjectClass* oc = G_OBJECT_CLASS(klass);
    oc->set_property = bench_wide_set_property;
    oc->get_property = bench_wide_get_property;
    // No EXPLICIT_NOTIFY here, so g_object_set_property notifies even when the value is unchanged.
    // STATIC_STRINGS means names are not copied and must outlive the class.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    guint id = 1;
    // Ids follow the order of kWideNames: the first name gets id 1 and values[0], the second id 2
    // and values[1].
    for (const char* name : kadbench::kWideNames)
        g_object_class_install_property(
            oc, id++,
            g_param_spec_double(name, nullptr, nullptr, -G_MAXDOUBLE, G_MAXDOUBLE, 0.0, flags));
}

static void bench_wide_init(BenchWide*) {}
