// Every user-facing text of the pages, looked up with translate('section.key', vars).
export const TEXTS = {
  overlay: {
    hint: 'Alanı seçmek için sürükle · Esc iptal',
    size: '{w} × {h}',
    tools: {
      arrow: 'Ok',
      rect: 'Dikdörtgen',
      pen: 'Serbest çizim',
      text: 'Metin',
      marker: 'Numaralı işaret',
      pixelate: 'Pikselleştir',
      blur: 'Bulanıklaştır',
      undo: 'Geri al',
    },
    actions: {
      upload: 'Yükle (Enter)',
      copy: 'Panoya kopyala',
      save: 'Dosyaya kaydet',
      cancel: 'İptal',
    },
    textPrompt: 'Metin',
    uploading: 'Yükleniyor…',
    done: {
      title: 'zevrik',
      copied: 'Ekran görüntüsü panoya kopyalandı',
      saved: 'Kaydedildi: {path}',
    },
  },
  toast: {
    uploaded: 'Yüklendi, link panoda',
    uploadedImage: 'Yüklendi, görsel panoda',
    uploadedOnly: 'Yüklendi',
    copyFailed: 'Yüklendi, panoya kopyalanamadı',
    queued: 'Bağlantı yok, kuyruğa alındı',
    unsaved: 'Kaydedilemedi, görüntü bellekte',
    retry: 'Tekrar dene',
    open: 'Linki aç',
    copy: 'Kopyala',
    copied: 'Kopyalandı',
    openFailed: 'Tarayıcı açılamadı',
    close: 'Kapat',
    retention: 'Üyeliksiz yükleme: son görüntülenmeden 90 gün sonra silinir. Giriş yaparsan kalıcı olur.',
  },
  main: {
    tabs: {
      recent: 'Son yüklemelerim',
      account: 'Hesabım',
      settings: 'Ayarlar',
    },
    capture: 'Ekran görüntüsü al',
    hotkeyNotWorking: 'kısayol çalışmıyor',
    recentEmpty: 'Henüz yükleme yok. {hotkey} ile ekran görüntüsü al.',
    views: 'görüntülenme',
    copy: 'Kopyala',
    copied: 'Kopyalandı',
    delete: 'Sil',
    deleting: 'Siliniyor…',
    undoDelete: 'Geri al',
    loadMore: 'Daha fazla',
    queueTitle: 'Bekleyen yüklemeler',
    queueFailed: '3 denemede yüklenemedi',
    queueRefused: 'Sunucu reddetti',
    queueRetry: 'Tekrar dene',
    queueRemove: 'Kaldır',
    retention: 'Üyeliksiz yüklemeler son görüntülenmeden 90 gün sonra silinir. Giriş yaparsan kalıcı olur.',
    loginTitle: 'Giriş yap',
    loginHint: 'Tarayıcıda hesabına giriş yapıp aşağıdaki kodu onayla. Uygulamaya asla şifre yazılmaz.',
    loginButton: 'Tarayıcıda giriş yap',
    codeLabel: 'Kod',
    waiting: 'Onay bekleniyor…',
    browserFailed: 'Tarayıcı açılamadı; adresi başka bir cihazda açıp kodu gir.',
    expired: 'Kodun süresi doldu, tekrar dene.',
    welcome: 'Hoş geldin {name} — {n} ekran görüntün hesabına aktarıldı.',
    linked: 'Bu cihaz hesabına bağlı.',
    logout: 'Çıkış yap',
    anon: 'Anonim mod: yüklemeler bu cihaza bağlı.',
    settings: {
      hotkey: 'Kısayol',
      hotkeyHint: 'Örn. PrintScreen, Ctrl+Shift+S, Alt+S',
      hotkeyFailed: "{hotkey} kaydedilemedi. Windows 11'de Print Screen tuşu Ekran Alıntısı Aracı'na bağlı olabilir.",
      hotkeyFailedLinux: '{hotkey} kaydedilemedi. Bu tuş masaüstünün klavye kısayolu ayarlarında başka bir programa bağlı olabilir.',
      openWindowsSetting: 'Windows ayarını aç',
      bindingGnome:
        "Wayland'de kısayolu GNOME verir: {hotkey} için Ayarlar → Klavye → Klavye Kısayolları → Özel Kısayollar'a şu komutu ekle.",
      bindingSway: "Wayland'de kısayolu sway verir: {hotkey} için sway yapılandırmasına (~/.config/sway/config) şu satırı ekle ve sway'i yeniden yükle.",
      bindingOther: "Wayland'de kısayolu masaüstü verir: masaüstünün klavye kısayolu ayarlarında {hotkey} tuşunu şu komuta bağla.",
      openKeyboardSettings: 'Klavye ayarlarını aç',
      addBinding: 'Benim için ekle',
      addBindingAsk: "GNOME'a {hotkey} ile bu komutu çalıştıran bir özel kısayol eklensin mi?",
      addBindingYes: 'Ekle',
      addBindingNo: 'Vazgeç',
      bindingAdded: "Kısayol GNOME'a eklendi: {hotkey} artık ekran görüntüsü alır.",
      useFallback: 'Ctrl+Shift+S kullan',
      afterUpload: 'Yükleme sonrası',
      afterUploadLink: 'Linki kopyala',
      afterUploadImage: 'Görseli kopyala',
      afterUploadBoth: 'İkisini de',
      linkFormat: 'Link formatı',
      linkUrl: 'Düz URL',
      linkMarkdown: 'Markdown',
      linkBbcode: 'BBCode',
      sound: 'Bildirim sesi',
      quality: 'Ekran görüntüsü kalitesi',
      qualityPng: 'PNG (kayıpsız)',
      qualityJpg: 'JPG %90',
      autostart: 'Başlangıçta çalıştır',
      localCopy: 'Yerel kopya sakla',
      chooseFolder: 'Klasör seç',
      noFolder: 'Kapalı',
      apiUrl: 'Sunucu adresi',
      save: 'Kaydet',
      saved: 'Kaydedildi',
      version: 'Sürüm',
      checkUpdate: 'Güncelleme denetle',
      updateAvailable: 'Yeni sürüm {v} indiriliyor…',
      upToDate: 'Güncel',
      updateCheckFailed: 'Güncelleme denetlenemedi.',
      updateInstallFailed: 'Güncelleme kurulamadı.',
      retentionNote:
        'Üyeliksiz yüklemeler son görüntülenmeden 90 gün sonra silinir; Hesabım sekmesinden giriş yaparsan kalıcı olur.',
    },
  },
} as const;

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

function lookup(key: string): string | undefined {
  let node: unknown = TEXTS;
  for (const name of key.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, name)) return undefined;
    node = (node as Record<string, unknown>)[name];
  }
  return typeof node === 'string' ? node : undefined;
}

// A missing text falls back to the key itself; placeholders without a value stay as they are.
export function translate(key: string, vars: Record<string, unknown> = {}): string {
  const text = lookup(key) ?? key;
  return text.replace(PLACEHOLDER, (whole, name: string) => (Object.hasOwn(vars, name) ? String(vars[name]) : whole));
}
