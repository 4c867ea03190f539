// QObject classes of the peer benchmarks (moc). QtItem is written the way
// Qt code is usually written: READ/WRITE/NOTIFY properties whose setter
// compares, stores and emits.
#pragma once

#include <QObject>
#include <QString>

namespace kadbench {

// Three properties with defaults: value (double, 1.5), count (int, 7),
// name (QString, "default"); and a signal changed(double) for the delivery rows.
class QtItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    // A non-null parent takes ownership and deletes the item with itself; without one, the creator
    // must delete it.
    explicit QtItem(QObject* parent = nullptr);

    double value() const { return m_value; }
    // The comparison is exact, so setting 1.5 on a new item emits nothing, while NaN, which never
    // equals itself, emits every time.
    void setValue(double v);
    int count() const { return m_count; }
    void setCount(int v);
    // Returned by value, but QString is implicitly shared, so this copies no characters.
    QString name() const { return m_name; }
    // Qt treats a null and an empty QString as equal, so replacing one with the other neither
    // stores nor emits.
    void setName(const QString& v);

signals:
    // The three property signals carry the value just stored; moc generates their bodies.
    void valueChanged(double value);
    void countChanged(int count);
    void nameChanged(const QString& name);
    // Tied to no property and emitted by none of the setters, so the code that wants a delivery
    // has to emit it.
    void changed(double value);

private:
    // Member initialisers supply the defaults, so construction bypasses the setters and emits no
    // signal.
    double m_value = 1.5;
    int m_count = 7;
    // QStringLiteral builds the string data at compile time, so constructing an item does not
    // allocate for the name.
    QString m_name = QStringLiteral("default");
};

// 40 double properties named after kadbench::kWideNames (lookup rows).
class QtWide : public QObject {
    Q_OBJECT
    Q_PROPERTY(double amplitude MEMBER m_amplitude)
    Q_PROPERTY(double angle MEMBER m_angle)
    Q_PROPERTY(double background MEMBER m_background)
    Q_PROPERTY(double baseline MEMBER m_baseline)
    Q_PROPERTY(double border MEMBER m_border)
    Q_PROPERTY(double capacity MEMBER m_capacity)
    Q_PROPERTY(double center MEMBER m_center)
    Q_PROPERTY(double color MEMBER m_color)
    Q_PROPERTY(double count MEMBER m_count)
    Q_PROPERTY(double density MEMBER m_density)
    Q_PROPERTY(double depth MEMBER m_depth)
    Q_PROPERTY(double duration MEMBER m_duration)
    Q_PROPERTY(double edge MEMBER m_edge)
    Q_PROPERTY(double elevation MEMBER m_elevation)
    Q_PROPERTY(double enabled MEMBER m_enabled)
    Q_PROPERTY(double font MEMBER m_font)
    Q_PROPERTY(double frequency MEMBER m_frequency)
    Q_PROPERTY(double gain MEMBER m_gain)
    Q_PROPERTY(double height MEMBER m_height)
    Q_PROPERTY(double index MEMBER m_index)
    Q_PROPERTY(double label MEMBER m_label)
    Q_PROPERTY(double length MEMBER m_length)
    Q_PROPERTY(double limit MEMBER m_limit)
    Q_PROPERTY(double margin MEMBER m_margin)
    Q_PROPERTY(double mode MEMBER m_mode)
    Q_PROPERTY(double name MEMBER m_name)
    Q_PROPERTY(double offset MEMBER m_offset)
    Q_PROPERTY(double opacity MEMBER m_opacity)
    Q_PROPERTY(double origin MEMBER m_origin)
    Q_PROPERTY(double padding MEMBER m_padding)
    Q_PROPERTY(double phase MEMBER m_phase)
    Q_PROPERTY(double position MEMBER m_position)
    Q_PROPERTY(double radius MEMBER m_radius)
    Q_PROPERTY(double rate MEMBER m_rate)
    Q_PROPERTY(double scale MEMBER m_scale)
    Q_PROPERTY(double shape MEMBER m_shape)
    Q_PROPERTY(double size MEMBER m_size)
    Q_PROPERTY(double tag MEMBER m_tag)
    Q_PROPERTY(double visible MEMBER m_visible)
    Q_PROPERTY(double width MEMBER m_width)

public:
    using QObject::QObject;

private:
    // The code moc generates for MEMBER reads and writes these fields directly, so each field name
    // must match its Q_PROPERTY line. No property has a NOTIFY signal, so a write changes the
    // field silently.
    double m_amplitude = 0;
    double m_angle = 0;
    double m_background = 0;
    double m_baseline = 0;
    double m_border = 0;
    double m_capacity = 0;
    double m_center = 0;
    double m_color = 0;
    // A double like its neighbours, unlike the int count of QtItem.
    double m_count = 0;
    double m_density = 0;
    double m_depth = 0;
    double m_duration = 0;
    double m_edge = 0;
    double m_elevation = 0;
    double m_enabled = 0;
    double m_font = 0;
    double m_frequency = 0;
    double m_gain = 0;
    double m_height = 0;
    double m_index = 0;
    double m_label = 0;
    double m_length = 0;
    double m_limit = 0;
    double m_margin = 0;
    double m_mode = 0;
    // Also a double here, where QtItem has a string under the same property name.
    double m_name = 0;
    double m_offset = 0;
    double m_opacity = 0;
    double m_origin = 0;
    double m_padding = 0;
    double m_phase = 0;
    double m_position = 0;
    double m_radius = 0;
    double m_rate = 0;
    double m_scale = 0;
    double m_shape = 0;
    double m_size = 0;
    double m_tag = 0;
    double m_visible = 0;
    // Adding or renaming a field means changing its Q_PROPERTY too, and kWideNames as well if
    // lookups by those names are to find it.
    double m_width = 0;
};

}  // namespace kadbench
